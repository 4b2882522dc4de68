#!/usr/bin/env bash
# Redoes the pictures of the README and docs/assets.md from the committed
# assets: the game is built, played for a few seconds in an X server of its
# own with the pointer steering the left cup, and a frame with balls in
# flight becomes docs/screenshot.png; the same frame, as seen with each kind
# of colour vision, becomes docs/vision-*.png. The balls fall at random
# places, so every run gives another frame.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/screenshots
for tool in Xvfb xdotool import cmake; do
  command -v "$tool" >/dev/null || { echo "make-screenshots: '$tool' is missing (tools/install-deps.sh test)" >&2; exit 1; }
done

echo "Building the game and the picture tools in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target plimbo screen_probe vision_views >/dev/null

# The end-to-end tests' helpers start the X server and the game, take the
# screenshots and end both when the script does.
source "$root/tests/e2e/lib.sh" "$build/plimbo" "$build/tests/e2e/screen_probe" "$root/assets"

echo "Starting the game in an X server of its own"
start_xvfb
start_game

echo "Waiting for a frame with two balls in flight, one of them in the canopy"
point_at 250 330
found=""
for _ in $(seq 120); do
  screenshot shot >/dev/null
  # A ball is 19 rows of pure red: two of them, apart, make 38 or more.
  if "$probe" red-rows "$work/shot.png" |
    awk '$1 < 100 { high = 1 } END { exit !(NR >= 38 && high) }'; then
    found=yes
    break
  fi
  sleep 0.25
done
[ -n "$found" ] || fail "no frame showed two balls, one high up"

echo "Writing docs/screenshot.png and the colour vision views docs/vision-*.png"
cp "$work/shot.png" "$root/docs/screenshot.png"
"$build/tests/assets/vision_views" "$work/shot.png" "$root/docs/vision"
