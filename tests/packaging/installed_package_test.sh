#!/usr/bin/env bash
# The .deb as a player gets it: built with CPack, clean under lintian,
# installed with apt-get, started from an unrelated folder through the
# installed launcher, closed, removed, and gone without a trace.
# Needs root, since it installs the package on this machine.
source "$(dirname "$0")/../e2e/lib.sh"
build_dir=$4

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi
source "$(dirname "$0")/install_lock.sh"
hold_install_lock
if dpkg-query -W -f='${Status}' plimbo 2>/dev/null | grep -q "install ok installed"; then
  fail "a plimbo package is already installed here; remove it first"
fi

step "building the package"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" ||
  fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/plimbo_*.deb)
dpkg-deb -f "$deb" Section | grep -qx games || fail "the package is not in section games"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-gfx-1.0-0 zlib1g; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: '$depends'"
done

step "lintian"
# lintian leaves a temporary file of its own behind; in the scratch folder
# it goes with the rest.
TMPDIR="$work" lintian --fail-on error "$deb" || fail "lintian reports errors"

step "installing it with apt-get"
# The package is removed once, on the test's own path or on its way out
# after a failure; a failed removal says so and fails the test.
removed=0
remove_package() {
  [ "$removed" -eq 0 ] || return 0
  removed=1
  if ! DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove --purge -y plimbo \
    >"$work/remove.log" 2>&1; then
    echo "FAIL: apt-get remove --purge plimbo failed: $(tail -5 "$work/remove.log")" >&2
    return 1
  fi
}
# Whatever the removal does, lib.sh's cleanup still ends the game and Xvfb
# and removes the scratch folder.
finish() {
  local status=$?
  remove_package || status=1
  cleanup
  exit "$status"
}
trap finish EXIT
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y "$deb" >"$work/install.log" 2>&1 ||
  fail "apt-get install failed: $(tail -5 "$work/install.log")"
dpkg -L plimbo >"$work/installed-paths"
command -v plimbo >/dev/null || PATH="$PATH:/usr/games"
[ "$(command -v plimbo)" = "/usr/games/plimbo" ] || fail "the launcher is not /usr/games/plimbo"

step "starting the installed game from an unrelated folder"
start_xvfb
mkdir "$work/elsewhere"
launch "$work/elsewhere" plimbo
point_at 620 420
scene_appears /usr/share/games/plimbo/jungle.png /usr/share/games/plimbo/soda_plimbor.png ||
  fail "the installed game does not show its background and figure sprite"
close_game

step "removing the package"
remove_package || exit 1
left=()
while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
done <"$work/installed-paths"
[ -e /usr/share/games/plimbo ] && left+=(/usr/share/games/plimbo)
[ -e /usr/lib/games/plimbo ] && left+=(/usr/lib/games/plimbo)
[ "${#left[@]}" -eq 0 ] || fail "left on disk after removal: ${left[*]}"
echo "PASS"
