#!/usr/bin/env bash
# The .deb on another Debian release, as a player there gets it: in a new
# copy of a Debian root, apt installs the package and pulls in that
# release's SDL libraries; on the root's own Xvfb the installed launcher
# opens the window with its background and figure, the SDL libraries mapped
# into the running game are the packages apt installed, each cup follows
# the pointer, and SIGTERM (what a window manager's close turns into) ends
# it with status 0 and nothing written.
#
# Usage: package_in_debian_root_test.sh ROOT DEB SCREEN_PROBE ASSET_DIR
#   ROOT  a Debian root with xvfb and apt's package lists
#         (tools/test-debian13.sh makes it); the test works in a copy of it
#         beside it, ROOT.test, removed at the end
# Needs root (chroot).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pristine=$(realpath "$1")
deb=$(realpath "$2")
shift 2
test_root="$pristine.test"

# shellcheck source=SCRIPTDIR/../../tools/lib/debian-root.sh
source "$here/../../tools/lib/debian-root.sh"
# shellcheck source=SCRIPTDIR/../e2e/root_shims.sh
source "$here/../e2e/root_shims.sh"
make_root_shims "$test_root" /usr/games/plimbo
# shellcheck source=SCRIPTDIR/../e2e/lib.sh
source "$here/../e2e/lib.sh" "$shims/game" "$@"
# shellcheck disable=SC2064 # the paths are fixed by now
trap "cleanup; rm -rf '$shims' '$test_root'" EXIT

step "a new copy of the Debian $(cat "$pristine/etc/debian_version") root"
rm -rf "$test_root"
cp -a "$pristine" "$test_root"

step "apt installs $(basename "$deb") there"
cp "$deb" "$test_root/root/"
# shellcheck disable=SC2016 # expanded by the root's shell
in_debian_root "$test_root" env DEBIAN_FRONTEND=noninteractive sh -c \
  'cd /root && apt-get -q -o Dpkg::Use-Pty=0 -o Acquire::Retries=5 install -y "./$1"' sh "$(basename "$deb")" \
  >"$work/install.log" 2>&1 || fail "apt-get install failed: $(tail -n 20 "$work/install.log")"
sdl_packages=(libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-gfx-1.0-0)
in_debian_root "$test_root" dpkg-query -W "${sdl_packages[@]}" | sed 's/^/  /'

step "the installed launcher opens the window, with its background and figure"
start_xvfb
launch "$work" "$shims/game"
point_at 620 420
scene_appears "$test_root/usr/share/games/plimbo/jungle.png" "$test_root/usr/share/games/plimbo/soda_plimbor.png" ||
  fail "the installed game does not show its background and figure sprite"

step "the SDL in the running game is the packages apt installed"
libraries=()
for package in "${sdl_packages[@]}"; do
  library=$(in_debian_root "$test_root" dpkg -L "$package" | grep -E '/libSDL2[^/]*\.so\.[0-9.]+$' | head -n 1) ||
    fail "$package holds no libSDL2 library"
  libraries+=("$library")
done
sdl_mapped_only_from "$test_root" "${libraries[@]}"

step "each cup follows the pointer"
cups_follow_pointer

step "SIGTERM ends it with status 0"
close_game
echo "PASS"
