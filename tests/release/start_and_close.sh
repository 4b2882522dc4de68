# shellcheck shell=bash
# Sourced by tests/release/release_test.sh and tools/test-apt.sh: an
# installed game started and closed as a window close does. The sourcing
# script provides fail and work (a scratch folder).
#
#   start_and_close NAME DATA COMMAND...
#       Runs COMMAND in the background (it must be the game's process, or
#       exec into it, so that a signal sent to it reaches the game), waits
#       until the game has read DATA/monkey.wav, sends SIGTERM, and expects
#       status 0 and no output. NAME names the game in failures.
#
# The catch sound is the last file start-up reads, after SDL, the window and
# both pictures: once it is closed the game is in its frame loop, where SDL
# turns SIGTERM into its quit event.
start_and_close() {
  local name=$1 data=$2 watcher game status
  shift 2
  rm -f "$work/stdout" "$work/stderr"
  inotifywait -q -t 300 -e close_nowrite "$data/monkey.wav" >"$work/watch" 2>&1 &
  watcher=$!
  # inotifywait sets up its watch before it waits; its process shows that
  # as an open inotify descriptor.
  for _ in $(seq 300); do
    find "/proc/$watcher/fd" -lname 'anon_inode:inotify' 2>/dev/null | grep -q . && break
    sleep 0.1
  done
  "$@" >"$work/stdout" 2>"$work/stderr" &
  game=$!
  # A start that fails ends the game before the watch sees anything.
  while kill -0 "$watcher" 2>/dev/null && kill -0 "$game" 2>/dev/null; do sleep 0.1; done
  if ! kill -0 "$game" 2>/dev/null; then
    kill "$watcher" 2>/dev/null || true
    status=0
    wait "$game" || status=$?
    fail "$name ended by itself with status $status: $(cat "$work/stdout" "$work/stderr")"
  fi
  status=0
  wait "$watcher" || status=$?
  [ "$status" -eq 0 ] || { kill -KILL "$game"; fail "$name did not read $data/monkey.wav within 300 s"; }
  kill -TERM "$game" 2>/dev/null || fail "$name ended by itself after its start-up: $(cat "$work/stderr")"
  status=0
  wait "$game" || status=$?
  [ "$status" -eq 0 ] || fail "$name ended with status $status on SIGTERM: $(cat "$work/stderr")"
  [ ! -s "$work/stdout" ] && [ ! -s "$work/stderr" ] || fail "$name wrote: $(cat "$work/stdout" "$work/stderr")"
}
