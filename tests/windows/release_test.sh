#!/usr/bin/env bash
# The Windows release as a player meets it: the zip unpacked into a scratch
# folder and plimbo.exe started there under Wine, on an X server of its own.
# Sound takes Windows' own path (WASAPI, through Wine's ALSA driver) into a
# null ALSA device, so no sound card is needed and the machine's audio
# configuration is not read.
#
# Usage: release_test.sh ZIP SCREEN_PROBE ASSET_DIR
set -euo pipefail

zip=$(realpath "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/e2e/lib.sh" "$root/tools/wine.sh" "$2" "$3"

# Only the unpacked folder may supply the DLLs.
unset PLIMBO_WINE_DLL_DIR SDL_AUDIODRIVER SDL_VIDEODRIVER SDL_RENDER_DRIVER
printf 'pcm.!default { type null }\n' >"$work/asound-null.conf"
: >"$work/asound-none.conf"
alsa_config="$work/asound-null.conf"

# Wine's desktop process stays with the X server it first met, so this
# prefix's processes start afresh on this test's server and end with it.
end_wine() { "$root/tools/wine.sh" wineserver --kill >/dev/null 2>&1 || true; }
trap 'end_wine; cleanup' EXIT
end_wine

# Wine's server sends SIGKILL to a program's Unix process that is still
# there half a second after the program's Windows side has exited, and on a
# busy machine unloading the Unix libraries can take that long. So the
# status of `wine plimbo.exe` can read 137 whatever the game returned.
# The game is started through cmd instead, which waits for it, takes its
# exit code as any Windows caller does (GetExitCodeProcess) and writes it
# on a line of its own after the game's own output.
exit_code_line="plimbo.exe exit code"
play=("$game" cmd /v:on /c "plimbo.exe & echo $exit_code_line !errorlevel!")

# The exit code cmd wrote, or what it wrote instead if it wrote none.
exit_code() {
  local code
  code=$(sed -n "s/^$exit_code_line \(-\?[0-9]\+\)\r\$/\1/p" "$work/stdout")
  echo "${code:-none ($(od -c "$work/stdout" | tr "\n" " "))}"
}

# What the game itself wrote to standard output, cmd's line left out.
game_stdout() { grep -v "^$exit_code_line " "$work/stdout" || true; }

# The same as lib.sh's launch, but with sound through the real audio path;
# prints how long the window took to appear.
launch() {
  local dir=$1
  local started_at
  started_at=$(date +%s%N)
  (cd "$dir" && ALSA_CONFIG_PATH="$alsa_config" exec "${play[@]}" >"$work/stdout" 2>"$work/stderr") &
  game_pid=$!
  # The window is looked for by name, not by the process that shows it:
  # that is the game's, started by cmd, and this X server shows nothing else.
  # Wine can show a 1 x 1 window of that name before the game's own is sized.
  local candidate geometry seen=""
  for _ in $(seq 600); do
    for candidate in $(xdotool search --name '^PLIMBO$' 2>/dev/null); do
      geometry=$(xdotool getwindowgeometry "$candidate" 2>/dev/null | awk '/Geometry:/ { print $2 }')
      seen="$seen $geometry"
      if [ "$geometry" = 800x600 ]; then
        window=$candidate
        echo "   the window appeared $(( ($(date +%s%N) - started_at) / 1000000 )) ms after plimbo.exe was started"
        return
      fi
    done
    sleep 0.1
  done
  fail "no 800 x 600 PLIMBO window appeared within 60 s (seen:${seen:0:200})"
}

# Closes the game as a window manager would, with Alt+F4 to the focused
# window: Wine turns it into WM_CLOSE, which SDL reports as the quit event.
# The end is clean: exit code 0 and nothing written.
close_game() {
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers alt+F4
  for _ in $(seq 150); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$game_pid" 2>/dev/null && fail "the game is still running 30 s after Alt+F4"
  # cmd's own Unix status is Wine's as above; the game's code is in its line.
  wait "$game_pid" || true
  game_pid=""
  [ "$(exit_code)" = 0 ] || fail "the game ended with exit code $(exit_code), not 0"
  [ ! -s "$work/stderr" ] || fail "the game wrote to standard error"
  [ -z "$(game_stdout)" ] || fail "the game wrote to standard output: $(game_stdout)"
}

# failed_start DIR: runs plimbo.exe in DIR to its end; sets $status to its
# exit code.
failed_start() {
  (cd "$1" && ALSA_CONFIG_PATH="$alsa_config" timeout 60 "${play[@]}" >"$work/stdout" 2>"$work/stderr") || true
  status=$(exit_code)
}

# expect_start_failure DIR LINE: the start in DIR fails with exactly LINE,
# ended as Windows ends a text line, on standard error and exit code 1.
expect_start_failure() {
  failed_start "$1"
  [ "$status" = 1 ] || fail "started in $1 it ended with exit code $status, not 1"
  [ "$(cat "$work/stderr")" = "$2"$'\r' ] || fail "started in $1 it wrote $(od -c "$work/stderr") instead of '$2'"
}

step "the zip holds the program, its DLLs, the assets, README.txt and the licences"
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
# The zip holds one folder, named as the zip is: plimbo-VERSION-win64.
release="$work/unpacked/$(basename "$zip" .zip)"
expected="LICENSE.txt README.txt SDL2.dll SDL2_image.dll SDL2_mixer.dll jungle.png libSDL2_gfx-1-0-0.dll
licenses/SDL2.txt licenses/SDL2_gfx.txt licenses/SDL2_image.txt licenses/SDL2_mixer.txt licenses/zlib.txt
monkey.wav plimbo.exe soda_plimbor.png"
found=$(cd "$release" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$found" = "$(echo $expected | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ')" ] ||
  fail "the release folder holds: $found"
# Every DLL shipped is one that the program or another shipped DLL loads.
imports=$(x86_64-w64-mingw32-objdump -p "$release"/*.exe "$release"/*.dll | awk '/DLL Name:/ { print $3 }')
for dll in "$release"/*.dll; do
  grep -qx "$(basename "$dll")" <<<"$imports" || fail "$(basename "$dll") is shipped but nothing loads it"
done
# Icon (types 3 and 14) and version information (16) are in the program.
types=$(x86_64-w64-mingw32-objdump -p "$release/plimbo.exe" | awk '/^[0-9a-f]+   Entry: ID:/ { sub(",", "", $4); print $4 }')
for type in 0x000003 0x00000e 0x000010; do
  grep -qx "$type" <<<"$types" || fail "plimbo.exe has no resource of type $type"
done
# One set of version information, the game's own: a library linked in whole
# can bring its own along, and Windows shows the first one it finds.
x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$release/plimbo.exe" "$work/resources"
descriptions=$(strings -el "$work/resources" | grep -A1 -x FileDescription | grep -vx -e FileDescription -e -- || true)
[ "$descriptions" = "PLIMBO: catch falling red balls in two cup-shaped hands" ] ||
  fail "plimbo.exe describes itself as: $descriptions"
# (A here-string: under pipefail, a grep -q that stops at the first match
# can fail objdump, still writing, with SIGPIPE, and the check with it.)
if grep -q ' \.debug_' <<<"$(x86_64-w64-mingw32-objdump -h "$release"/*.exe "$release"/*.dll)"; then
  fail "a shipped program or DLL still carries debug information"
fi
echo "   $(stat -c %s "$zip") bytes"

start_xvfb
step "started in the unpacked folder, the window PLIMBO appears, 800 x 600"
launch "$release"

step "the real pointer on each half brings that half's cup under it"
point_at 150 300
cups_appear 150 300 || fail "the left cup is not under the pointer at (150, 300)"
point_at 650 300
cups_appear 650 300 || fail "the right cup is not under the pointer at (650, 300)"

step "Alt+F4 ends the game with exit code 0"
close_game

step "without the pictures: wheres that damn monkey, exit code 1"
mkdir -p "$work/no-pictures"
cp "$release"/plimbo.exe "$release"/*.dll "$release"/monkey.wav "$work/no-pictures/"
expect_start_failure "$work/no-pictures" "wheres that damn monkey"

step "without the background: wheres that damn jungle, exit code 1"
cp "$release"/soda_plimbor.png "$work/no-pictures/"
expect_start_failure "$work/no-pictures" "wheres that damn jungle"

step "with no audio device at all the start fails in the mixer, exit code 1"
alsa_config="$work/asound-none.conf"
failed_start "$release"
[ "$status" = 1 ] || fail "without an audio device it ended with exit code $status, not 1"
grep -q $'^\[ERROR\] Mix: .*\r$' "$work/stderr" || fail "without an audio device it wrote: $(cat "$work/stderr")"
echo "   $(grep '^\[ERROR\] Mix: ' "$work/stderr" | tr -d '\r')"

echo "PASS"
