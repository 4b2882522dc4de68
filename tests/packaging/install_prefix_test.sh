#!/usr/bin/env bash
# cmake --install into an arbitrary prefix: the launcher finds the program
# and the data from wherever it was installed, runs from any folder, and
# passes the game's exit status through.
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software

echo "== installing into $work/prefix"
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
launcher="$work/prefix/games/plimbo"
[ -x "$launcher" ] || fail "no launcher at games/plimbo"
for file in lib/games/plimbo/plimbo share/games/plimbo/jungle.png share/games/plimbo/soda_plimbor.png \
  share/games/plimbo/monkey.wav share/applications/plimbo.desktop share/man/man6/plimbo.6.gz \
  share/icons/hicolor/scalable/apps/plimbo.svg share/icons/hicolor/48x48/apps/plimbo.png \
  share/metainfo/org.plimbo.Plimbo.metainfo.xml; do
  [ -e "$work/prefix/$file" ] || fail "$file was not installed"
done

echo "== started from an unrelated folder through a symlink, then closed"
mkdir "$work/elsewhere"
ln -s "$launcher" "$work/elsewhere/plimbo-link"
cd "$work/elsewhere"
./plimbo-link 2>"$work/stderr" &
pid=$!
# SIGTERM is the quit event only once SDL's handler for it is in place (its
# first start-up step); a signal before that would kill the game. So the
# close waits until the launcher has become the program and the program
# catches SIGTERM (bit 15 of its caught-signals mask), however slowly the
# machine starts it.
program=$(realpath "$work/prefix/lib/games/plimbo/plimbo")
catches_sigterm() {
  local mask
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program" ] || return 1
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
  [ -n "$mask" ] && (( (16#$mask >> 14) & 1 ))
}
for _ in $(seq 600); do
  catches_sigterm && break
  kill -0 "$pid" 2>/dev/null || fail "the game did not keep running: $(cat "$work/stderr")"
  sleep 0.1
done
catches_sigterm || fail "the game did not take over SIGTERM within a minute"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "closed game exited with $status"
[ ! -s "$work/stderr" ] || fail "unexpected output: $(cat "$work/stderr")"

echo "== a failed start comes through the launcher as status 1"
rm "$work/prefix/share/games/plimbo/jungle.png"
status=0
"$launcher" 2>"$work/stderr" || status=$?
[ "$status" -eq 1 ] || fail "failed start exited with $status through the launcher"
[ "$(cat "$work/stderr")" = "wheres that damn jungle" ] || fail "report was: $(cat "$work/stderr")"
echo "PASS"
