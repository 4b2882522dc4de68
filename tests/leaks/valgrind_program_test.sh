#!/usr/bin/env bash
# The real program under valgrind: started, run for a few hundred frames
# (about 14 a second under valgrind on the software renderer), closed the
# way a window close does. valgrind must find no memory error and no leak
# outside the library leaks named in valgrind.supp.
set -euo pipefail
game=$1
assets=$2
supp="$(cd "$(dirname "$0")" && pwd)/valgrind.supp"
seconds=${PLIMBO_VALGRIND_SECONDS:-25}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/stderr" >&2 || true; exit 1; }

cp "$assets/soda_plimbor.png" "$assets/jungle.png" "$assets/monkey.wav" "$work/"
cd "$work"
echo "== running the game under valgrind for $seconds seconds"
SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
  valgrind --quiet --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
  --keep-debuginfo=yes --num-callers=40 --suppressions="$supp" "$game" 2>"$work/stderr" &
pid=$!
sleep "$seconds"
kill -0 "$pid" 2>/dev/null || fail "the game ended before it was closed"
echo "== closing it"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -ne 99 ] || fail "valgrind found errors"
[ "$status" -eq 0 ] || fail "the game ended with status $status"
[ ! -s "$work/stderr" ] || fail "valgrind or the game wrote to standard error"
echo "PASS"
