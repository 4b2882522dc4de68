#!/usr/bin/env bash
# The real program under valgrind, twice, each closed the way a window close
# does:
#   1. on SDL's dummy drivers with the software renderer, run for a few
#      hundred frames (about 14 a second under valgrind);
#   2. on an X server of its own (Xvfb) with the OpenGL renderer, as a player
#      gets it, until the first ball is drawn, so that start-up, steering,
#      spawning and every drawing call have run through Mesa's GL driver.
# valgrind must find no memory error and no leak outside the library leaks
# named in valgrind.supp.
# Usage: valgrind_program_test.sh GAME SCREEN_PROBE ASSET_DIR
source "$(dirname "$0")/../e2e/lib.sh"
supp="$(cd "$(dirname "$0")" && pwd)/valgrind.supp"
seconds=${PLIMBO_VALGRIND_SECONDS:-25}
valgrind_run=(valgrind --quiet --error-exitcode=99 --leak-check=full
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect
  --keep-debuginfo=yes --num-callers=40 --suppressions="$supp" "$game")

# The game ends by itself only on a failure; valgrind's status 99 means it
# found errors, and its report is on the game's standard error.
expect_valgrind_clean_end() {
  local status=0
  wait "$game_pid" || status=$?
  game_pid=""
  [ "$status" -ne 99 ] || fail "valgrind found errors"
  [ "$status" -eq 0 ] || fail "the game ended with status $status"
  [ ! -s "$work/stderr" ] || fail "valgrind or the game wrote to standard error"
}

stage_assets
step "dummy drivers, software renderer: running the game under valgrind for $seconds seconds"
(cd "$work/run" && SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
  exec "${valgrind_run[@]}" >"$work/stdout" 2>"$work/stderr") &
game_pid=$!
sleep "$seconds"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended before it was closed"
kill -TERM "$game_pid"
expect_valgrind_clean_end

step "Xvfb, OpenGL renderer: running the game under valgrind until a ball shows"
start_xvfb
# No session bus here: the game meets none, as on a bare X session, rather
# than libdbus starting one of its own (dbus-launch) from inside the game.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
# Under valgrind the window takes seconds, and a frame on Mesa's software
# GL about a second.
window_timeout=120
SDL_RENDER_DRIVER=opengl launch "$work/run" "${valgrind_run[@]}"
point_at 620 420
ball_shown=0
for _ in $(seq 600); do
  shot=$(screenshot valgrind)
  if "$probe" red-rows "$shot" | awk '$2 >= 3 { found = 1 } END { exit !found }'; then
    ball_shown=1
    break
  fi
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended before it was closed"
  sleep 0.5
done
[ "$ball_shown" -eq 1 ] || fail "no ball was drawn within five minutes"
kill -TERM "$game_pid"
expect_valgrind_clean_end
echo "PASS"
