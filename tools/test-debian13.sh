#!/usr/bin/env bash
# Tests the game on Debian 13 from this Debian 12 machine, in two Debian 13
# roots (tools/lib/debian-root.sh), side by side:
#   - the amd64 .deb, built here as tools/release.sh builds it, installed
#     with apt into a new copy of a root that holds only an X server, so
#     that apt pulls in Debian 13's SDL libraries, and played there
#     (tests/packaging/package_in_debian_root_test.sh);
#   - in a root with Debian 13's compilers and SDL -dev packages, every
#     stored fuzz case replayed and the files tests run, both built there
#     with AddressSanitizer and UndefinedBehaviorSanitizer, against Debian
#     13's SDL2_image and SDL2_mixer (tools/lib/debian13-in-root.sh).
# The roots are kept in build/debian13/roots while their package lists stay
# the same.
#
# Usage: tools/test-debian13.sh [--roots]
#   --roots: only makes the two roots (or finds them unchanged), with no
#   more than debootstrap installed, and tests nothing; tools/test.sh makes
#   them so while the packages install.
# Environment: PLIMBO_JOBS, the compile and CTest jobs (default: at most 6)
# Needs root (debootstrap, chroot).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${PLIMBO_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
out="$root/build/debian13"
roots="$out/roots"

fail() { echo "test-debian13: $*" >&2; exit 1; }
mode=${1:-}
case "$mode" in
  '' | --roots) ;;
  # (Within this script: one root made, in a process of its own.)
  --make-root) [[ "${2:-}" =~ ^(play|build)$ ]] || fail "usage: $0 --make-root play|build" ;;
  *) fail "usage: $0 [--roots]" ;;
esac
[ "$(id -u)" -eq 0 ] || fail "making and entering the Debian roots needs root (debootstrap, chroot)"
source "$root/tools/lib/version.sh"
source "$root/tools/lib/debian-root.sh"
source "$root/tools/lib/side-by-side.sh"

# The player's root: an X server, and apt's package lists with the SDL
# libraries already downloaded (not installed), so that apt-get install of
# the package pulls them in without waiting on the mirror. (apt-get update
# exits 0 on a list it failed to fetch unless told otherwise.)
play_root="$roots/trixie-play"
sdl_libraries=(libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-gfx-1.0-0)
make_play_root() {
  debian_root "$play_root" trixie amd64 xvfb
  if [ "$(cat "$play_root/.sdl-downloaded" 2>/dev/null)" != "${sdl_libraries[*]}" ]; then
    in_debian_root "$play_root" /bin/sh -c 'apt-get -q -o Acquire::Retries=5 -o APT::Update::Error-Mode=any update &&
      DEBIAN_FRONTEND=noninteractive apt-get -q -o Acquire::Retries=5 install -y --download-only "$@"' \
      sh "${sdl_libraries[@]}"
    echo "${sdl_libraries[*]}" >"$play_root/.sdl-downloaded"
  fi
}
# The developer's root: what tools/fuzz.sh and the sanitized suite build
# with (clang's libFuzzer and sanitizer runtimes, GCC, GoogleTest, zlib for
# the files tests' deflate check), LLVM's symbolizer, which puts names and
# lines on a sanitizer's stack traces, and Debian 13's SDL -dev packages.
build_root="$roots/trixie-build"
make_build_root() {
  debian_root "$build_root" trixie amd64 cmake g++ make pkg-config \
    libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-gfx-dev \
    clang libclang-rt-dev llvm libgtest-dev zlib1g-dev
}

if [ "$mode" = --make-root ]; then
  "make_${2}_root"
  exit 0
fi

echo "Making the Debian 13 roots in $roots in the background (kept while their packages stay the same)"
mkdir -p "$roots"
source "$root/tools/lib/root-jobs.sh"
trap end_root_jobs EXIT
for made in play build; do
  start_root_job "$made" "$roots/$made.make.log" "$0" --make-root "$made"
done
if [ "$mode" = --roots ]; then
  wait_for_root_jobs
  trap - EXIT
  echo "The Debian 13 roots are made in $roots"
  exit 0
fi

"$root/tools/install-deps.sh" debian13-test
# As tools/release.sh builds the amd64 package, on this machine's Debian
# 12: so its Depends are the ones the release's package carries.
package_build="$out/package"
echo "Building the amd64 package in $package_build"
cmake -S "$root" -B "$package_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMBO_WARNINGS_AS_ERRORS=ON \
  -DPLIMBO_BUILD_TESTS=OFF >/dev/null
cmake --build "$package_build" -j "$jobs" >/dev/null
rm -f "$package_build"/plimbo_*.deb
(cd "$package_build" && umask 022 && cpack -G DEB >/dev/null)
deb="$package_build/plimbo_${plimbo_version}_amd64.deb"
[ -f "$deb" ] || fail "cpack made no $deb"
source "$root/tools/lib/desktop-test-programs.sh"
build_desktop_test_programs "$out/desktop" screen_probe
echo "Waiting for the Debian 13 roots"
wait_for_root_jobs
trap - EXIT

tests=(
  "package-debian13 bash $root/tests/packaging/package_in_debian_root_test.sh $play_root $deb $out/desktop/tests/e2e/screen_probe $root/assets"
  "sanitized-debian13 in_debian_root_bound $build_root $root /plimbo env -i PATH=/usr/bin:/bin HOME=/root LC_ALL=C.UTF-8 jobs=$jobs bash /plimbo/tools/lib/debian13-in-root.sh"
)
run_side_by_side "$out/test-logs" "Debian 13 tests" "${tests[@]}"
