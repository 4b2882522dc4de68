#!/usr/bin/env bash
# The portable folder in a Debian root that holds no SDL at all, only an X
# server and what it pulls in: on that root's own Xvfb the game opens its
# window, each cup follows the pointer, the SDL mapped into the running
# game is the folder's own, and SIGTERM (what a window manager's close
# turns into) ends it with status 0 and nothing written.
#
# Usage: desktop_test.sh ROOT FOLDER SCREEN_PROBE ASSET_DIR
#   ROOT    a Debian root with xvfb (tools/lib/debian-root.sh)
#   FOLDER  the unpacked plimbo-VERSION folder, as a path inside ROOT
# The root's Xvfb and game are driven from this machine
# (tests/e2e/root_shims.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
test_root=$(realpath "$1")
folder=$2
shift 2

# shellcheck source=SCRIPTDIR/../e2e/root_shims.sh
source "$here/../e2e/root_shims.sh"
make_root_shims "$test_root" "$folder/plimbo"
# shellcheck source=SCRIPTDIR/../e2e/lib.sh
source "$here/../e2e/lib.sh" "$shims/game" "$@"
trap 'cleanup; rm -rf "$shims"' EXIT

step "Xvfb of $(cat "$test_root/etc/debian_version") in $test_root"
start_xvfb
# Started from a folder of its own, which holds no assets: the launcher
# must take the game into its folder.
mkdir -p "$work/elsewhere"
launch "$work/elsewhere" "$shims/game"

step "the SDL in the running game is the folder's own"
sdl_mapped_only_from "$test_root" "$folder/lib/libSDL2-2.0.so.0" "$folder/lib/libSDL2_image-2.0.so.0" \
  "$folder/lib/libSDL2_mixer-2.0.so.0" "$folder/lib/libSDL2_gfx.so.0"

step "each cup follows the pointer"
cups_follow_pointer

step "SIGTERM ends it with status 0"
close_game
echo "PASS"
