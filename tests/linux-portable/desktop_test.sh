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
# By inode, not by path: how /proc shows a path depends on the reader's
# own root.
maps=$(awk '$6 ~ /libSDL2/ { print $5, $6 }' "/proc/$game_pid/maps" | sort -u)
echo "$maps" | sed 's/^/  /'
folder_inodes=()
for library in libSDL2-2.0.so.0 libSDL2_image-2.0.so.0 libSDL2_mixer-2.0.so.0 libSDL2_gfx.so.0; do
  inode=$(stat -c %i "$test_root$folder/lib/$library")
  folder_inodes+=("$inode")
  grep -q "^$inode .*/lib/$library\$" <<<"$maps" || fail "$library is not mapped from $folder/lib"
done
while read -r inode path; do
  [[ " ${folder_inodes[*]} " == *" $inode "* ]] || fail "an SDL library from elsewhere is mapped: $path"
done <<<"$maps"

step "each cup follows the pointer"
point_at 700 300
cups_appear 700 300 || fail "the right cup is not under the pointer at (700, 300)"
point_at 150 300
cups_appear 150 300 600 480 ||
  fail "the left cup is not under the pointer at (150, 300) with the right one at rest"

step "SIGTERM ends it with status 0"
close_game
echo "PASS"
