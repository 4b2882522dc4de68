#!/usr/bin/env bash
# A normal run: the PLIMBO window, 800 x 600, showing the background with
# the figure sprite at x 300, y 450, w 200, h 150; closing it ends cleanly.
source "$(dirname "$0")/lib.sh"

step "starting the game under Xvfb"
start_xvfb
start_game
[ "$(xdotool getwindowname "$window")" = "PLIMBO" ] || fail "window title is not PLIMBO"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "800x600" ] || fail "client area is $geometry, not 800x600"

step "comparing the window with the background and the figure sprite"
# The pointer is kept on the right half, so the left arm is at rest and the
# right one reaches up beside the figure, covering little of it.
point_at 620 420
scene_appears "$assets/jungle.png" "$assets/soda_plimbor.png" ||
  fail "the window does not show the background and the sprite in their places"

step "closing the window"
close_game
echo "PASS"
