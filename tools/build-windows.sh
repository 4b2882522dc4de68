#!/usr/bin/env bash
# Builds the Windows release on Debian: the four SDL libraries for
# x86_64-w64-mingw32 from Debian 12's source packages into build/windows-sdl,
# then the game with the MinGW-w64 toolchain into build/windows, packed as
# build/windows/plimbo-1.0.0-win64.zip.
#
# A library whose build is already installed in the prefix is not built
# again, so a second run only rebuilds the game.
#
# Usage: tools/build-windows.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
game_build="$root/build/windows"

fail() { echo "build-windows: $*" >&2; exit 1; }

echo "Checking the Windows build dependencies"
"$root/tools/install-deps.sh" windows
for tool in "$host-gcc-win32" "$host-g++-posix" "$host-windres" cmake make; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages g++-mingw-w64-x86-64, cmake, make)"
done

echo "Fetching the SDL sources"
"$root/tools/fetch-sdl-sources.sh"

# The libraries ship as DLLs beside the program.
sdl_platform=Windows
sdl_toolchain=$toolchain
sdl_prefix="$root/build/windows-sdl"
sdl_work="$root/build/windows-sdl-build"
sdl_cmake_options=(-DBUILD_SHARED_LIBS=ON)
source "$root/tools/lib/sdl-libraries.sh"

# Each library marks its prefix as complete only after a whole install, and
# is not built again once it has.
# windows_library NAME [CMAKE OPTIONS...]
windows_library() {
  local name=$1
  if [ -f "$sdl_prefix/.built-$name" ]; then
    echo "$name for Windows is already in $sdl_prefix"
    return
  fi
  build_sdl_library "$@"
  touch "$sdl_prefix/.built-$name"
}

windows_library SDL2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
windows_library SDL2_image "${sdl_image_options[@]}"
windows_library SDL2_mixer "${sdl_mixer_options[@]}"
windows_library SDL2_gfx

echo "Building the game for Windows in $game_build"
cmake -S "$root" -B "$game_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DPLIMBO_WARNINGS_AS_ERRORS=ON -DPLIMBO_BUILD_TESTS=OFF >/dev/null
cmake --build "$game_build" -j "$jobs"

echo "Packing the release"
(cd "$game_build" && cpack -G ZIP >/dev/null)
zip="$game_build/plimbo-1.0.0-win64.zip"
[ -f "$zip" ] || fail "cpack made no $zip"
echo "Windows release: $zip ($(stat -c %s "$zip") bytes)"
