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
sources="$root/build/sdl-sources"
prefix="$root/build/windows-sdl"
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

# Each library marks its prefix as complete only after a whole install.
built() { [ -f "$prefix/.built-$1" ]; }
mark_built() { touch "$prefix/.built-$1"; }

# cmake_library NAME [CMAKE OPTIONS...]: configures, builds and installs
# build/sdl-sources/NAME into the prefix, stripped.
cmake_library() {
  local name=$1
  shift
  if built "$name"; then
    echo "$name for Windows is already in $prefix"
    return
  fi
  echo "Building $name for Windows"
  local work="$root/build/windows-sdl-build/$name"
  rm -rf "$work"
  cmake -S "$sources/$name" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$work.configure.log" 2>&1 ||
    fail "configuring $name failed; see $work.configure.log"
  cmake --build "$work" -j "$jobs" >"$work.build.log" 2>&1 || fail "building $name failed; see $work.build.log"
  cmake --install "$work" --strip >/dev/null
  mark_built "$name"
}

mkdir -p "$prefix" "$root/build/windows-sdl-build"

cmake_library SDL2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF

# PNG through the decoder built into SDL2_image, and no other format. Its
# installed package config looks for libpng whenever PNG is on unless it is
# marked vendored; with the built-in decoder nothing vendored is built.
image_formats_off=()
for format in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
  image_formats_off+=("-DSDL2IMAGE_$format=OFF")
done
cmake_library SDL2_image -DBUILD_SHARED_LIBS=ON -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=ON \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF "${image_formats_off[@]}"

# WAV only: the game plays one sound effect and no music.
cmake_library SDL2_mixer -DBUILD_SHARED_LIBS=ON -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS="" -DSDL2MIXER_WAVE=ON

# SDL2_gfx builds with autotools. Its libtool makes the DLL only when it can
# see SDL2's import library on the command line, hence -L, and when every
# library it links is a DLL: sdl2-config also names the static SDL2main and
# libmingw32, which belong to programs, so the DLL links SDL2 alone. The MMX
# assembler is for 32-bit x86 only.
if built SDL2_gfx; then
  echo "SDL2_gfx for Windows is already in $prefix"
else
  echo "Building SDL2_gfx for Windows"
  work="$root/build/windows-sdl-build/SDL2_gfx"
  rm -rf "$work"
  mkdir -p "$work"
  (
    cd "$work"
    "$sources/SDL2_gfx/configure" --host="$host" --prefix="$prefix" --disable-static --enable-shared \
      --disable-mmx --with-sdl-prefix="$prefix" \
      CC="$host-gcc-win32" CFLAGS="-O2" LDFLAGS="-L$prefix/lib -static-libgcc" \
      PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" >"$work.configure.log" 2>&1 ||
      fail "configuring SDL2_gfx failed; see $work.configure.log"
    make -j "$jobs" LIBS="-lSDL2" >"$work.build.log" 2>&1 || fail "building SDL2_gfx failed; see $work.build.log"
    make install-strip LIBS="-lSDL2" >/dev/null
  )
  # Its licence, where the other three libraries install theirs. COPYING
  # only names the zlib licence; the notice itself, with the copyright
  # holder, stands at the top of the library's header.
  mkdir -p "$prefix/share/licenses/SDL2_gfx"
  {
    cat "$sources/SDL2_gfx/COPYING"
    echo
    sed -n '2,/^\*\//p' "$sources/SDL2_gfx/SDL2_gfxPrimitives.h" | sed '$d'
  } >"$prefix/share/licenses/SDL2_gfx/COPYING"
  mark_built SDL2_gfx
fi

echo "Building the game for Windows in $game_build"
cmake -S "$root" -B "$game_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DPLIMBO_WARNINGS_AS_ERRORS=ON -DPLIMBO_BUILD_TESTS=OFF >/dev/null
cmake --build "$game_build" -j "$jobs"

echo "Packing the release"
(cd "$game_build" && cpack -G ZIP >/dev/null)
zip="$game_build/plimbo-1.0.0-win64.zip"
[ -f "$zip" ] || fail "cpack made no $zip"
echo "Windows release: $zip ($(stat -c %s "$zip") bytes)"
