# Sourced by the platform build scripts (tools/build-windows.sh,
# tools/build-web.sh): how the four SDL libraries are built with CMake from
# the trees tools/fetch-sdl-sources.sh unpacks, with only what the game uses.
#
# The sourcing script sets:
#   sdl_platform      the platform's name, for the progress lines
#   sdl_toolchain     the platform's CMake toolchain file
#   sdl_prefix        where the libraries are installed
#   sdl_work          the folder for their build trees and logs
#   sdl_cmake_options options every library gets (shared or static, ...)
#   jobs              how many compile jobs to run
# and provides fail MESSAGE.

sdl_sources="$root/build/sdl-sources"

# PNG through the decoder built into SDL2_image, and no other format. Its
# installed package config looks for libpng whenever PNG is on unless it is
# marked vendored; with the built-in decoder nothing vendored is built.
sdl_image_options=(-DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=ON -DSDL2IMAGE_BACKEND_STB=ON
                   -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF)
for format in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
  sdl_image_options+=("-DSDL2IMAGE_$format=OFF")
done

# WAV only: the game plays one sound effect and no music.
sdl_mixer_options=(-DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_CMD=OFF
                   -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF
                   -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON)

# build_sdl_library NAME [CMAKE OPTIONS...]: configures, builds and installs
# one library into the prefix. SDL2_gfx ships no CMake files of its own;
# cmake/sdl2-gfx builds it from its tree.
build_sdl_library() {
  local name=$1
  shift
  local source="$sdl_sources/$name"
  local work="$sdl_work/$name"
  if [ "$name" = SDL2_gfx ]; then
    source="$root/cmake/sdl2-gfx"
    set -- -DSDL2_GFX_SOURCE_DIR="$sdl_sources/SDL2_gfx" "$@"
  fi
  echo "Building $name for $sdl_platform"
  rm -rf "$work"
  mkdir -p "$sdl_work"
  # The clone's path is mapped out of what the compiler writes: SDL's
  # renderers name their own source files (__FILE__), and the path's length
  # would otherwise move the bytes of the library after it.
  cmake -S "$source" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$sdl_toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$sdl_prefix" -DCMAKE_C_FLAGS="-ffile-prefix-map=$root=." \
    "${sdl_cmake_options[@]}" "$@" >"$work.configure.log" 2>&1 ||
    fail "configuring $name failed; see $work.configure.log"
  cmake --build "$work" -j "$jobs" >"$work.build.log" 2>&1 || fail "building $name failed; see $work.build.log"
  cmake --install "$work" --strip >/dev/null
}
