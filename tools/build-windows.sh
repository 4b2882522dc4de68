#!/usr/bin/env bash
# Builds the Windows release on Debian: the four SDL libraries for
# x86_64-w64-mingw32 from Debian 12's source packages into build/windows-sdl,
# then the game with the MinGW-w64 toolchain into build/windows, packed as
# build/windows/plimbo-VERSION-win64.zip (the version of CMakeLists.txt).
#
# The SDL prefix is kept while every input of its build stays the same
# (tools/lib/sdl-libraries.sh), so a second run only rebuilds the game.
#
# Usage: tools/build-windows.sh [--sdl-status]
#   --sdl-status: only says whether the SDL prefix is up to date or would be
#   rebuilt, and builds nothing
# Environment: SOURCE_DATE_EPOCH, the time in the zip's entries and the
#   programs' and DLLs' headers (default: the time of the last commit, or
#   of the commit a source archive was made from; tools/lib/source-date.sh)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${PLIMBO_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
game_build="$root/build/windows"

fail() { echo "build-windows: $*" >&2; exit 1; }
mode=build
case "${1:-}" in
  '') ;;
  --sdl-status) mode=sdl-status ;;
  *) fail "usage: $0 [--sdl-status]" ;;
esac
source "$root/tools/lib/version.sh"

# The libraries ship as DLLs beside the program.
sdl_platform=Windows
sdl_toolchain=$toolchain
sdl_compiler=("$host-gcc-win32")
sdl_prefix="$root/build/windows-sdl"
sdl_work="$root/build/windows-sdl-build"
sdl_cmake_options=(-DBUILD_SHARED_LIBS=ON)
source "$root/tools/lib/sdl-libraries.sh"
# shellcheck disable=SC2034 # read by sdl_library_options, through a nameref
sdl_SDL2_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF)
if [ "$mode" = sdl-status ]; then
  sdl_status
  exit 0
fi

# What this build makes is removed first, so that a build that stops part
# way leaves no earlier build's zip for a release to take.
release_name="plimbo-$plimbo_version-win64"
stage="$game_build/release"
zip="$game_build/$release_name.zip"
rm -rf "$stage" "$zip"

# strip stamps each program and DLL it rewrites with this time.
source "$root/tools/lib/source-date.sh"
source_date_epoch

echo "Checking the Windows build dependencies"
"$root/tools/install-deps.sh" windows
for tool in "$host-gcc-win32" "$host-g++-posix" "$host-windres" "$host-strip" cmake make zip; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages g++-mingw-w64-x86-64, cmake, make, zip)"
done

echo "Fetching the SDL sources"
"$root/tools/fetch-sdl-sources.sh"

build_sdl_libraries

echo "Building the game for Windows in $game_build"
# The toolchain file's linker flags reach only a new cache.
if [ -f "$game_build/CMakeCache.txt" ] && [ "$toolchain" -nt "$game_build/CMakeCache.txt" ]; then
  echo "  configuring afresh: $toolchain changed since $game_build was configured"
  rm -rf "$game_build"
fi
cmake -S "$root" -B "$game_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DPLIMBO_WARNINGS_AS_ERRORS=ON -DPLIMBO_BUILD_TESTS=OFF >/dev/null
cmake --build "$game_build" -j "$jobs"

echo "Installing the release folder $release_name into $stage"
cmake --install "$game_build" --prefix "$stage/$release_name" --strip >/dev/null
# The SDL DLLs are copied from the prefix, which keeps the time of the
# commit it was built at; strip stamps them again with this one's, which is
# all that differs from DLLs built afresh now.
for dll in "$stage/$release_name"/*.dll; do
  "$host-strip" "$dll"
done
echo "Packing it as $zip"
"$root/tools/lib/reproducible-zip.sh" "$zip" "$stage"
echo "Windows release: $zip ($(stat -c %s "$zip") bytes)"
