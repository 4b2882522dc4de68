#!/usr/bin/env bash
# The real program under valgrind, twice at once, each closed the way a
# window close does:
#   1. on SDL's dummy drivers with the software renderer (about 14 frames a
#      second under valgrind);
#   2. on an X server of its own (Xvfb) with the OpenGL renderer, as a player
#      gets it, until the first ball is drawn, so that start-up, steering,
#      spawning and every drawing call have run through Mesa's GL driver.
# The first runs for as long as the second takes to draw its ball: under
# valgrind a frame on Mesa's software GL takes about a second, and a ball
# needs 56 frames to spawn, so the first has run hundreds of frames by then,
# balls included. Side by side, the two take the time of the slower one.
# valgrind must find no memory error and no leak outside the library leaks
# named in valgrind.supp.
# Usage: valgrind_program_test.sh GAME SCREEN_PROBE ASSET_DIR
source "$(dirname "$0")/../e2e/lib.sh"
supp="$(cd "$(dirname "$0")" && pwd)/valgrind.supp"
valgrind_run=(valgrind --quiet --error-exitcode=99 --leak-check=full
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect
  --keep-debuginfo=yes --num-callers=40 --suppressions="$supp" "$game")

# The run on the dummy drivers ends with the rest of the test, whatever
# the rest's outcome (the library's cleanup ends the X server and the other).
dummy_pid=""
end_dummy_run() {
  if [ -n "$dummy_pid" ]; then
    kill -KILL "$dummy_pid" 2>/dev/null || true
    wait "$dummy_pid" 2>/dev/null || true
  fi
  cleanup
}
trap end_dummy_run EXIT

# expect_valgrind_clean_end PID STDERR: the game ends by itself only on a
# failure; valgrind's status 99 means it found errors, and its report is on
# the game's standard error.
expect_valgrind_clean_end() {
  local status=0
  wait "$1" || status=$?
  [ "$status" -ne 99 ] || fail "valgrind found errors: $(cat "$2")"
  [ "$status" -eq 0 ] || fail "the game ended with status $status: $(cat "$2")"
  [ ! -s "$2" ] || fail "valgrind or the game wrote to standard error: $(cat "$2")"
}

stage_assets
mkdir -p "$work/dummy"
cp "$work/run"/* "$work/dummy/"
step "dummy drivers, software renderer: the game under valgrind, until the X run has drawn its ball"
(cd "$work/dummy" && SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
  exec "${valgrind_run[@]}" >"$work/dummy.stdout" 2>"$work/dummy.stderr") &
dummy_pid=$!

step "Xvfb, OpenGL renderer: the game under valgrind until a ball shows"
start_xvfb
# No session bus here: the game meets none, as on a bare X session, rather
# than libdbus starting one of its own (dbus-launch) from inside the game.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
# Under valgrind the window takes seconds, and a frame on Mesa's software
# GL about a second.
window_timeout=120
SDL_RENDER_DRIVER=opengl launch "$work/run" "${valgrind_run[@]}"
# The first window can go again: SDL makes the window afresh, with a GL
# visual, when it sets up the OpenGL renderer, which under valgrind comes
# seconds later. So the pointer goes to whichever window the game has
# now, and the shots are of the whole screen: a shot of a window that is
# gone would wait for a click instead.
ball_shown=0
for _ in $(seq 600); do
  window=$(xdotool search --pid "$game_pid" --name '^PLIMBO$' 2>/dev/null | tail -n 1 || true)
  [ -z "$window" ] || xdotool mousemove --window "$window" 620 420 2>/dev/null || true
  import -window root "$work/screen.png"
  if "$probe" red-rows "$work/screen.png" | awk '$2 >= 3 { found = 1 } END { exit !found }'; then
    ball_shown=1
    break
  fi
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended before it was closed"
  kill -0 "$dummy_pid" 2>/dev/null || fail "the game on the dummy drivers ended before it was closed: $(cat "$work/dummy.stderr")"
  sleep 0.5
done
[ "$ball_shown" -eq 1 ] || fail "no ball was drawn in 600 screenshots"
kill -TERM "$game_pid" "$dummy_pid"
expect_valgrind_clean_end "$game_pid" "$work/stderr"
game_pid=""
expect_valgrind_clean_end "$dummy_pid" "$work/dummy.stderr"
dummy_pid=""
echo "PASS"
