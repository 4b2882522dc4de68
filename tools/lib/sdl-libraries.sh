# Sourced by the platform build scripts (tools/build-windows.sh,
# tools/build-web.sh, tools/lib/linux-portable-in-root.sh): how the four SDL libraries are built with CMake from
# the trees tools/fetch-sdl-sources.sh unpacks, with only what the game uses.
#
# The sourcing script sets:
#   sdl_platform      the platform's name, for the progress lines
#   sdl_toolchain     the platform's CMake toolchain file (empty: the
#                     build machine's own compiler, as for the portable
#                     Linux build of the machine's own architecture)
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

# SDL2 for the portable Linux folder, as SDL's own notes on Linux binaries
# describe: the library links only the C library and loads the player's
# X11, Wayland, ALSA and PulseAudio client libraries when it starts, so
# those stay the system's and its drivers'. Wayland's window decorations
# (libdecor) and PipeWire need newer headers than Debian 11's (SDL asks for
# PipeWire 0.3.20, Debian 11 has 0.3.19); PipeWire systems are reached
# through their PulseAudio server. Every other sound and video back end,
# and the rpath SDL would add, stay out.
sdl_linux_options=(-DSDL_X11=ON -DSDL_X11_SHARED=ON -DSDL_WAYLAND=ON -DSDL_WAYLAND_SHARED=ON
                   -DSDL_WAYLAND_LIBDECOR=OFF -DSDL_ALSA=ON -DSDL_ALSA_SHARED=ON
                   -DSDL_PULSEAUDIO=ON -DSDL_PULSEAUDIO_SHARED=ON -DSDL_PIPEWIRE=OFF
                   -DSDL_JACK=OFF -DSDL_ESD=OFF -DSDL_ARTS=OFF -DSDL_NAS=OFF -DSDL_SNDIO=OFF
                   -DSDL_LIBSAMPLERATE=OFF -DSDL_KMSDRM=OFF -DSDL_RPI=OFF -DSDL_VIVANTE=OFF
                   -DSDL_DIRECTFB=OFF -DSDL_RPATH=OFF -DSDL_CCACHE=OFF)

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
  local toolchain_option=()
  [ -z "$sdl_toolchain" ] || toolchain_option=(-DCMAKE_TOOLCHAIN_FILE="$sdl_toolchain")
  cmake -S "$source" -B "$work" "${toolchain_option[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$sdl_prefix" -DCMAKE_C_FLAGS="-ffile-prefix-map=$root=." \
    "${sdl_cmake_options[@]}" "$@" >"$work.configure.log" 2>&1 ||
    fail "configuring $name failed; see $work.configure.log"
  cmake --build "$work" -j "$jobs" >"$work.build.log" 2>&1 || fail "building $name failed; see $work.build.log"
  cmake --install "$work" --strip >/dev/null
}
