#!/usr/bin/env bash
# Runs inside the Debian 11 build root, with the clone at /plimbo
# (tools/build-linux-portable.sh enters it): builds the four SDL libraries
# for ARCH from Debian 12's source packages into
# build/linux-portable/ARCH/sdl, then the game as the portable folder,
# installed into build/linux-portable/ARCH/stage/plimbo-VERSION. Everything
# is compiled by Debian 11's own GCC against its own glibc 2.31, so nothing
# built here needs a newer one. With --suites it also builds the hands,
# balls and frame-loop suites against the same libraries and runs them
# (the machine's own architecture only).
#
# Usage: linux-portable-in-root.sh x86_64|arm64 [--suites]
# Environment: SOURCE_DATE_EPOCH, jobs
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
arch=$1
suites=${2:-}
fail() { echo "linux-portable ($arch): $*" >&2; exit 1; }
source "$root/tools/lib/version.sh"

case "$arch" in
  x86_64) toolchain="" compiler=gcc ;;
  # Debian 11's cross compiler, against the arm64 -dev packages installed
  # beside the native ones (multiarch), as the .deb's cross build does.
  arm64) toolchain="$root/cmake/toolchains/linux-aarch64.cmake" compiler=aarch64-linux-gnu-gcc ;;
  *) fail "unknown architecture $arch" ;;
esac
toolchain_option=()
[ -z "$toolchain" ] || toolchain_option=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
out="$root/build/linux-portable/$arch"

# The libraries are shared, and each finds the others in its own folder.
sdl_platform="Linux $arch"
sdl_toolchain=$toolchain
sdl_compiler=("$compiler")
sdl_prefix="$out/sdl"
sdl_work="$out/sdl-build"
sdl_cmake_options=(-DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_LIBDIR=lib "-DCMAKE_INSTALL_RPATH=\$ORIGIN")
source "$root/tools/lib/sdl-libraries.sh"

# shellcheck disable=SC2034 # read by sdl_library_options, through a nameref

sdl_SDL2_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF "${sdl_linux_options[@]}")
build_sdl_libraries

# Only the libraries built above: Debian 11's pkg-config must not find
# anything of its own.
export PKG_CONFIG_LIBDIR="$sdl_prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
game_build="$out/game"
echo "Building the game for Linux $arch in $game_build"
cmake -S "$root" -B "$game_build" "${toolchain_option[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$sdl_prefix" -DPLIMBO_WARNINGS_AS_ERRORS=ON -DPLIMBO_BUILD_TESTS=OFF \
  -DPLIMBO_PORTABLE_FOLDER=ON -DPLIMBO_PORTABLE_ARCH="$arch" >"$out/game.configure.log" 2>&1 ||
  fail "configuring the game failed; see $out/game.configure.log"
cmake --build "$game_build" -j "$jobs" >"$out/game.build.log" 2>&1 || fail "building the game failed; see $out/game.build.log"
stage="$out/stage"
rm -rf "$stage"
cmake --install "$game_build" --prefix "$stage/plimbo-$plimbo_version" --strip >/dev/null

if [ "$suites" = --suites ]; then
  suites_build="$out/suites"
  echo "Building the hands, balls and frame-loop suites for Linux $arch in $suites_build"
  cmake -S "$root" -B "$suites_build" "${toolchain_option[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$sdl_prefix" -DPLIMBO_WARNINGS_AS_ERRORS=ON >"$out/suites.configure.log" 2>&1 ||
    fail "configuring the suites failed; see $out/suites.configure.log"
  cmake --build "$suites_build" -j "$jobs" --target loop_tests hands_tests balls_tests
  echo "Running them (Debian 11, glibc 2.31, the SDL built above)"
  # (Debian 11's CTest predates --test-dir.) No case found is a failure.
  (cd "$suites_build" && ctest --output-on-failure --no-tests=error -j "$jobs" -L '^(loop|hands|balls)_tests$')
fi
