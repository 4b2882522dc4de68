# shellcheck shell=bash
# Shared by the end-to-end scripts: an X server of their own, the built game
# started in a scratch working directory that holds the assets, screenshots
# of its window, and a close the way a window manager asks for one.
# Usage from a script: source lib.sh GAME SCREEN_PROBE ASSET_DIR [MORE...]
set -euo pipefail

# The game starts in a scratch folder of its own, so the paths given are made
# absolute here, while they still mean what the caller meant.
for given in "$1" "$2" "$3"; do
  [ -e "$given" ] || { echo "FAIL: $given does not exist" >&2; exit 1; }
done
game=$(realpath -s "$1")
probe=$(realpath -s "$2")
assets=$(realpath -s "$3")
work=$(mktemp -d)
xvfb_pid=""
game_pid=""
window=""
# How long launch waits for the window, in seconds; a script that starts the
# game under a slow tool sets more.
window_timeout=20

# Ends what the script started and waits for it, so no process outlives the
# test, then removes the scratch folder.
cleanup() {
  if [ -n "$game_pid" ]; then
    kill -KILL "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/stderr" ]; then echo "--- the game's standard error:" >&2; cat "$work/stderr" >&2; fi
  exit 1
}

step() { echo "== $*"; }

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 600); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
  export DISPLAY
}

# launch DIR COMMAND...: starts COMMAND in working directory DIR and waits
# for its window. Sound goes to SDL's dummy driver: a test machine has no
# sound card to speak of.
# One xdotool waits for the window (--sync), on one X connection: a new
# connection every moment while the game starts made the game's own fail
# now and then under valgrind on a busy machine (SDL then found no X11).
# A search can meet a window as it goes, though: when the OpenGL renderer
# needs a GL visual, SDL destroys the first PLIMBO window and makes it
# anew, and xdotool ends with an X error when a window it is reading has
# gone. So a search that fails is made again, until the time limit.
launch() {
  local dir=$1 deadline=$((SECONDS + window_timeout)) left
  shift
  (cd "$dir" && SDL_AUDIODRIVER=dummy exec "$@" >"$work/stdout" 2>"$work/stderr") &
  game_pid=$!
  window=""
  while :; do
    # (Read once: timeout takes 0 as no limit at all.)
    left=$((deadline - SECONDS))
    [ "$left" -gt 0 ] || fail "no PLIMBO window appeared in $window_timeout s: $(tail -n 3 "$work/xdotool.log")"
    window=$(timeout "$left" \
      xdotool search --sync --pid "$game_pid" --name '^PLIMBO$' 2>"$work/xdotool.log" | head -n 1 || true)
    [ -z "$window" ] || return 0
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window appeared"
    sleep 0.2
  done
}

# Puts the three assets into $work/run, the folder programs are started in.
stage_assets() {
  mkdir -p "$work/run"
  cp "$assets/soda_plimbor.png" "$assets/jungle.png" "$assets/monkey.wav" "$work/run/"
}

# Starts the built game with the assets in its working directory.
start_game() {
  stage_assets
  launch "$work/run" "$game" "$@"
}

# screenshot NAME: the window's client area as $work/NAME.png
screenshot() {
  import -window "$window" "$work/$1.png"
  echo "$work/$1.png"
}

point_at() { xdotool mousemove --window "$window" "$1" "$2"; }

# colour_near SHOT X Y R G B: how many pixels around (X, Y) have that colour
colour_near() { "$probe" colour-near "$@"; }

brown_near() { colour_near "$1" "$2" "$3" 99 80 50; }

# cup_at SHOT X Y: both strokes of a cup drawn at hand point (X, Y)
cup_at() {
  local right left
  right=$(brown_near "$1" $(($2 + 15)) $(($3 - 15)))
  left=$(brown_near "$1" $(($2 - 15)) $(($3 - 15)))
  [ "$right" -ge 5 ] && [ "$left" -ge 5 ]
}

# cups_appear X1 Y1 [X2 Y2]: waits up to ten seconds (frames are slower on a
# busy machine) for a screenshot with cups at all the given hand points.
cups_appear() {
  local shot
  for _ in $(seq 40); do
    shot=$(screenshot hands)
    if cup_at "$shot" "$1" "$2" && { [ $# -lt 4 ] || cup_at "$shot" "$3" "$4"; }; then
      return 0
    fi
    sleep 0.25
  done
  return 1
}

# cups_follow_pointer: each cup follows the pointer into its half of the
# window, the right one settling at rest once the pointer has left it
# (an idle hand needs over 130 frames to settle on its rest point).
cups_follow_pointer() {
  point_at 700 300
  cups_appear 700 300 || fail "the right cup is not under the pointer at (700, 300)"
  point_at 150 300
  cups_appear 150 300 600 480 ||
    fail "the left cup is not under the pointer at (150, 300) with the right one at rest"
}

# sdl_mapped_only_from ROOT LIBRARY...: each LIBRARY, a path inside ROOT
# (the Debian root the game runs in), is mapped into the running game, and
# no other libSDL2 file is; prints each. By inode, not by path: how /proc
# shows a path depends on the reader's own root.
sdl_mapped_only_from() {
  local root=$1 maps library inode path inodes=()
  shift
  maps=$(awk '$6 ~ /libSDL2/ { print $5, $6 }' "/proc/$game_pid/maps" | sort -u)
  for library in "$@"; do
    inode=$(stat -L -c %i "$root$library")
    inodes+=("$inode")
    grep -q "^$inode " <<<"$maps" || fail "$library is not mapped into the game"
    echo "  $library"
  done
  while read -r inode path; do
    [[ " ${inodes[*]} " == *" $inode "* ]] || fail "an SDL library from elsewhere is mapped: $path"
  done <<<"$maps"
}

# scene_appears BACKGROUND FIGURE: waits up to ten seconds, as cups_appear
# does, for a screenshot in which at least 95% of the background's pixels
# and of the figure sprite's opaque pixels show in their places; prints the
# last shares either way.
scene_appears() {
  local shot background_match="" figure_match=""
  for _ in $(seq 40); do
    shot=$(screenshot scene)
    read -r background_match figure_match < <("$probe" scene "$shot" "$1" "$2") || true
    if awk -v b="$background_match" -v f="$figure_match" 'BEGIN { exit !(b != "" && f != "" && b >= 0.95 && f >= 0.95) }'; then
      break
    fi
    sleep 0.25
  done
  echo "background pixels matching: $background_match, opaque sprite pixels matching: $figure_match"
  awk -v b="$background_match" -v f="$figure_match" 'BEGIN { exit !(b != "" && f != "" && b >= 0.95 && f >= 0.95) }'
}

# Closes the game as a player closing its window would (SDL turns SIGTERM
# into the same quit event) and checks the clean end.
close_game() {
  kill -TERM "$game_pid"
  expect_clean_end
}

# Waits for the game to end and checks the end was clean: status 0, and
# nothing written.
expect_clean_end() {
  local status=0
  wait "$game_pid" || status=$?
  game_pid=""
  [ "$status" -eq 0 ] || fail "the game ended with status $status"
  [ ! -s "$work/stderr" ] || fail "the game wrote to standard error"
  [ ! -s "$work/stdout" ] || fail "the game wrote to standard output: $(cat "$work/stdout")"
}
