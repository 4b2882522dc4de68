#!/usr/bin/env bash
# The portable folder started in a Debian root that holds no SDL, in the
# sessions a player's system gives it, one case per run:
#
#   no-sound    ROOT FOLDER  no sound server and no ALSA device: start-up
#               prints the Mix line and ends with status 1
#   pulseaudio  ROOT FOLDER  a PulseAudio server (a null sink) runs in the
#               root: with no SDL_AUDIODRIVER set the game opens its sound
#               there, the server lists its stream, SIGTERM ends it with 0
#   wayland     ROOT FOLDER  Weston runs in the root, on the root's Xvfb:
#               with SDL_VIDEODRIVER=wayland (and no X display) the game
#               starts, the compositor shows its frames, SIGTERM ends it
#               with 0
#   arm64       ROOT FOLDER  an arm64 root (unpacked only): the arm64 program
#               under qemu-aarch64-static on SDL's dummy drivers starts,
#               draws frames, and SIGTERM ends it with 0
#
# FOLDER is the unpacked plimbo-VERSION folder as a path inside ROOT.
# Every wait is for a state (a socket, a stream, a frame), with a bound.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/lib/debian-root.sh"
case_name=$1
test_root=$(realpath "$2")
folder=$3
work=$(mktemp -d)

# Ends the children still running. One already waited for is left alone: its
# process number may by now belong to another program.
cleanup() {
  local pid
  for pid in $(jobs -pr); do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($case_name): $*" >&2
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log"):" >&2; tail -n 30 "$log" >&2; }
  done
  exit 1
}

# in_root NAME COMMAND...: starts COMMAND in the root with a clean
# environment plus what the case sets in root_env, in the background, its
# output in $work/NAME.log; its process id is $started.
root_env=()
in_root() {
  local name=$1
  shift
  (exec_in_debian_root "$test_root" env -i PATH=/usr/bin:/bin HOME=/root "${root_env[@]}" "$@") >"$work/$name.log" 2>&1 &
  started=$!
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds, while
# the game (if started) still runs.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local tries=$((limit * 10))
  while [ "$tries" -gt 0 ]; do
    "$@" >/dev/null 2>&1 && return 0
    if [ -n "${game:-}" ] && ! kill -0 "$game" 2>/dev/null; then fail "the game ended before $what"; fi
    sleep 0.1
    tries=$((tries - 1))
  done
  fail "no $what within ${limit}s"
}

# end_game: SIGTERM, then the status must be 0.
end_game() {
  kill -TERM "$game"
  local status=0
  wait "$game" || status=$?
  [ "$status" -eq 0 ] || fail "the game ended with status $status after SIGTERM"
  echo "SIGTERM ended the game with status 0"
}

# fresh_runtime DIR: an empty runtime folder DIR inside the root for a
# server's socket, since a socket left by an earlier run is no server.
fresh_runtime() {
  rm -rf "${test_root:?}$1"
  mkdir -m 0700 "$test_root$1"
}

echo "== $case_name in $test_root ($(cat "$test_root/etc/debian_version"))"
case "$case_name" in
  no-sound)
    root_env=(SDL_VIDEODRIVER=dummy)
    in_root game "$folder/plimbo"
    status=0
    wait "$started" || status=$?
    [ "$status" -eq 1 ] || fail "the game ended with status $status, not 1"
    grep -q '^\[ERROR\] Mix: ' "$work/game.log" || fail "no Mix line"
    echo "status 1 and: $(cat "$work/game.log")"
    ;;

  pulseaudio)
    runtime=/tmp/plimbo-pulse
    fresh_runtime "$runtime"
    root_env=("XDG_RUNTIME_DIR=$runtime")
    in_root pulseaudio pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
      -L module-null-sink -L module-native-protocol-unix
    server=$started
    wait_for 30 "PulseAudio server" in_debian_root "$test_root" env -i PATH=/usr/bin:/bin HOME=/root XDG_RUNTIME_DIR=$runtime pactl info
    in_root game "$folder/plimbo"
    game=$started
    streams() {
      in_debian_root "$test_root" env -i PATH=/usr/bin:/bin HOME=/root XDG_RUNTIME_DIR=$runtime pactl list sink-inputs
    }
    # The client's own process id, as the server records it.
    # (Here-strings, not pipes into grep -q: under pipefail a grep that
    # stops at its match can fail pactl, still writing, with SIGPIPE.)
    game_stream() { grep -q "application.process.id = \"$game\"" <<<"$(streams)"; }
    wait_for 60 "stream of the game on the server" game_stream
    streams | grep -E 'Sink Input #|application.name|application.process.id' | sed 's/^/  /'
    # SDL's own PulseAudio driver names the stream after the program; ALSA
    # routed to the server through its plug-in would name it "ALSA plug-in".
    grep -q 'application.name = "plimbo.bin"' <<<"$(streams)" ||
      fail "the stream is not SDL's own PulseAudio client: $(streams | grep application.name)"
    end_game
    kill "$server"
    ;;

  wayland)
    runtime=/tmp/plimbo-wayland
    fresh_runtime "$runtime"
    # Weston runs as a window on the root's Xvfb (its X11 back end, drawing
    # with pixman), which gives it a seat: SDL 2.26's Wayland driver sets up
    # the pointer of the compositor's seat without checking that there is
    # one, and Weston's headless back end has none, so any SDL 2.26 game,
    # Debian 12's own included, crashes there before its first window.
    in_root xvfb Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp
    xvfb_log="$work/xvfb.log"
    wait_for 30 "Xvfb display" grep -qx '[0-9][0-9]*' "$xvfb_log"
    root_env=("XDG_RUNTIME_DIR=$runtime" "DISPLAY=:$(grep -m 1 -x '[0-9][0-9]*' "$xvfb_log")")
    in_root weston weston --backend=x11-backend.so --use-pixman --socket=plimbo-0 --idle-time=0
    root_env=("XDG_RUNTIME_DIR=$runtime")
    wait_for 30 "Weston socket" test -S "$test_root$runtime/plimbo-0"
    # WAYLAND_DEBUG logs the protocol as the game's side sees it: each
    # frame callback the compositor answers is a frame it has shown.
    root_env+=(WAYLAND_DISPLAY=plimbo-0 SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy WAYLAND_DEBUG=client)
    in_root game "$folder/plimbo"
    game=$started
    frames_shown() { [ "$(grep -cE 'wl_callback@[0-9]+\.done\(' "$work/game.log")" -ge 20 ]; }
    wait_for 60 "twenty frame callbacks answered by Weston" frames_shown
    echo "frames the compositor answered so far: $(grep -cE 'wl_callback@[0-9]+\.done\(' "$work/game.log")"
    grep -qE 'xdg_toplevel@[0-9]+\.set_title\("PLIMBO"\)' "$work/game.log" || fail "no window titled PLIMBO"
    end_game
    ;;

  arm64)
    # Without binfmt_misc the root's own programs cannot start, so QEMU
    # runs from here, reading the root as the program's /: its loader,
    # its glibc, and the folder's lib/ through the program's run path.
    command -v qemu-aarch64-static >/dev/null || fail "qemu-aarch64-static is missing"
    run="$test_root$folder"
    rm -f "$run"/SDL_window*.bmp
    (cd "$run" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software \
      SDL_VIDEO_DUMMY_SAVE_FRAMES=1 exec qemu-aarch64-static -L "$test_root" ./plimbo.bin) >"$work/game.log" 2>&1 &
    game=$!
    # The dummy driver saves every frame it shows as a picture.
    frames_saved() { compgen -G "$run/SDL_window*-00000003.bmp" >/dev/null; }
    wait_for 120 "fourth frame" frames_saved
    file -b "$run/plimbo.bin" | sed 's/^/  /'
    end_game
    rm -f "$run"/SDL_window*.bmp
    [ ! -s "$work/game.log" ] || fail "the game wrote: $(cat "$work/game.log")"
    ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
echo "PASS ($case_name)"
