#!/usr/bin/env bash
# Redoes the README's pictures from the committed assets: the game is built,
# played for a few seconds in an X server of its own with the pointer
# steering the left cup, and a frame with balls in flight becomes
# docs/screenshot.png; the same frame, as seen with each kind of colour
# vision, becomes docs/vision-*.png. The balls fall at random places, so
# every run gives another frame.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/screenshots
for tool in Xvfb xdotool import cmake; do
  command -v "$tool" >/dev/null || { echo "make-screenshots: '$tool' is missing (tools/install-deps.sh test)" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  # The game ends on SIGTERM as on a closed window; the X server goes after it.
  if [ -n "$game_pid" ]; then kill -TERM "$game_pid" 2>/dev/null || true; wait "$game_pid" || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "Building the game and the picture tools in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target plimbo screen_probe vision_views >/dev/null

echo "Starting the game in an X server of its own"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "make-screenshots: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY
mkdir "$work/run"
cp "$root"/assets/{soda_plimbor.png,jungle.png,monkey.wav} "$work/run/"
(cd "$work/run" && SDL_AUDIODRIVER=dummy exec "$build/plimbo") &
game_pid=$!
window=$(timeout 20 xdotool search --sync --pid "$game_pid" --name '^PLIMBO$' | head -n 1) ||
  { echo "make-screenshots: no PLIMBO window appeared" >&2; exit 1; }

echo "Waiting for a frame with two balls in flight, one of them in the canopy"
xdotool mousemove --window "$window" 250 330
found=""
for _ in $(seq 120); do
  import -window "$window" "$work/shot.png"
  # A ball is 19 rows of pure red: two of them, apart, make 38 or more.
  if "$build/tests/e2e/screen_probe" red-rows "$work/shot.png" |
    awk '$1 < 100 { high = 1 } END { exit !(NR >= 38 && high) }'; then
    found=yes
    break
  fi
  sleep 0.25
done
[ -n "$found" ] || { echo "make-screenshots: no frame showed two balls, one high up" >&2; exit 1; }

echo "Writing docs/screenshot.png and the colour vision views docs/vision-*.png"
cp "$work/shot.png" "$root/docs/screenshot.png"
"$build/tests/assets/vision_views" "$work/shot.png" "$root/docs/vision"
