#!/usr/bin/env bash
# The renderer the game picks under X draws the arms, cups and balls pixel
# for pixel as SDL's software renderer does, which the figure and ball tests
# read back. Usage: renderers_test.sh GAME SCREEN_PROBE ASSET_DIR AGREEMENT
source "$(dirname "$0")/lib.sh"
agreement=$4

step "starting an X server"
start_xvfb

step "drawing the same poses on the game's renderer and on the software renderer"
stage_assets
status=0
(cd "$work/run" && SDL_AUDIODRIVER=dummy "$agreement") >"$work/agreement" 2>"$work/stderr" || status=$?
cat "$work/agreement"
[ "$status" -ne 2 ] || fail "the game did not start"
grep -q '^renderer: opengl;' "$work/agreement" || fail "the game did not pick the OpenGL renderer under X"
[ "$status" -eq 0 ] || fail "the two renderers drew different pixels"
echo "PASS"
