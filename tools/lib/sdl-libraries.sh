# Sourced by the platform scripts that build the four SDL libraries and
# zlib (tools/build-windows.sh, tools/build-web.sh, tools/test-web.sh,
# tools/lib/linux-portable-in-root.sh): how they are built with CMake from
# the trees tools/fetch-sdl-sources.sh unpacks, with only what the game
# uses, and when a prefix built before still holds what a build now would
# make.
#
# The sourcing script sets:
#   sdl_platform      the platform's name, for the progress lines
#   sdl_toolchain     the platform's CMake toolchain file (empty: the
#                     build machine's own compiler, as for the portable
#                     Linux build of the machine's own architecture)
#   sdl_compiler      the C compiler command the toolchain names (an array:
#                     a command with arguments)
#   sdl_prefix        where the libraries are installed
#   sdl_work          the folder for their build trees and logs
#   sdl_cmake_options options every library gets (shared or static, ...)
#   jobs              how many compile jobs to run
# and provides fail MESSAGE. After sourcing, it may add options of its own
# for one library to sdl_SDL2_options, sdl_SDL2_image_options,
# sdl_SDL2_mixer_options or sdl_SDL2_gfx_options, more inputs of its own to
# sdl_extra_inputs (texts, for example a further package's version), and a
# function sdl_extra_build that installs more into the prefix after the five.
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

# zlib is the picture check's inflater, linked statically into the game.
sdl_libraries=(SDL2 SDL2_image SDL2_mixer SDL2_gfx zlib)
# shellcheck disable=SC2034 # read by sdl_library_options, through a nameref
sdl_SDL2_options=()
# shellcheck disable=SC2034 # read by sdl_library_options, through a nameref
sdl_SDL2_image_options=()
# shellcheck disable=SC2034 # read by sdl_library_options, through a nameref
sdl_SDL2_mixer_options=()
# shellcheck disable=SC2034 # read by sdl_library_options, through a nameref
sdl_SDL2_gfx_options=()
# shellcheck disable=SC2034 # read by sdl_library_options, through a nameref
sdl_zlib_options=()
sdl_extra_inputs=()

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
# cmake/sdl2-gfx builds it from its tree, and cmake/zlib builds zlib's
# library alone from its.
build_sdl_library() {
  local name=$1
  shift
  local source="$sdl_sources/$name"
  local work="$sdl_work/$name"
  if [ "$name" = SDL2_gfx ]; then
    source="$root/cmake/sdl2-gfx"
    set -- -DSDL2_GFX_SOURCE_DIR="$sdl_sources/SDL2_gfx" "$@"
  fi
  if [ "$name" = zlib ]; then
    source="$root/cmake/zlib"
    set -- -DZLIB_SOURCE_DIR="$sdl_sources/zlib" "$@"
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

# sdl_library_options NAME: one library's options, one a line: the shared
# format choices, then the platform's own.
sdl_library_options() {
  local -n platform_options="sdl_$1_options"
  case "$1" in
    SDL2_image) printf '%s\n' "${sdl_image_options[@]}" ;;
    SDL2_mixer) printf '%s\n' "${sdl_mixer_options[@]}" ;;
  esac
  [ "${#platform_options[@]}" -eq 0 ] || printf '%s\n' "${platform_options[@]}"
}

# sdl_inputs: every input that reaches the libraries, as text: the options
# of each library, this file (which holds the flags every build adds), the
# CMake files SDL2_gfx and zlib build with, the toolchain file, the compiler's and
# CMake's versions and the Debian package of the compiler, the source
# packages' versions, and the platform's further inputs. Paths into the
# project are left out, since they do not reach the libraries' bytes.
sdl_inputs() {
  local name file compiler option
  echo "options for every library:"
  for option in "${sdl_cmake_options[@]}"; do
    echo "  ${option//"$root"/.}"
  done
  for name in "${sdl_libraries[@]}"; do
    echo "options for $name:"
    while IFS= read -r option; do
      echo "  ${option//"$root"/.}"
    done < <(sdl_library_options "$name")
  done
  for file in "$root/tools/lib/sdl-libraries.sh" "$root/cmake/sdl2-gfx/CMakeLists.txt" "$root/cmake/zlib/CMakeLists.txt" ${sdl_toolchain:+"$sdl_toolchain"}; do
    echo "file ${file#"$root/"}: $(sha256sum <"$file" | cut -d' ' -f1)"
  done
  [ -n "$sdl_toolchain" ] || echo "no toolchain file: the machine's own compiler"
  echo "compiler ${sdl_compiler[*]}:"
  { "${sdl_compiler[@]}" -v 2>&1 || echo "missing"; } | sed 's/^/  /'
  compiler=$(command -v "${sdl_compiler[0]}" 2>/dev/null) &&
    dpkg-query -W -f='  from ${Package} ${Version}\n' "$(dpkg -S "$(readlink -f "$compiler")" 2>/dev/null | cut -d: -f1)" 2>/dev/null || true
  echo "cmake: $(cmake --version 2>/dev/null | head -n 1)"
  echo "sources:"
  "$root/tools/fetch-sdl-sources.sh" --versions | sed 's/^/  /'
  echo "further inputs:"
  [ "${#sdl_extra_inputs[@]}" -eq 0 ] || printf '  %s\n' "${sdl_extra_inputs[@]}"
}

# sdl_stamp: the digest of sdl_inputs, which a complete prefix holds in
# .sdl-stamp.
sdl_stamp() {
  sdl_inputs | sha256sum | cut -d' ' -f1
}

# sdl_status: "up to date" when the prefix holds a complete build of the
# stamp's inputs, else "rebuild", with the stamps.
sdl_status() {
  local stamp built
  stamp=$(sdl_stamp)
  built=$(cat "$sdl_prefix/.sdl-stamp" 2>/dev/null || echo none)
  if [ "$built" = "$stamp" ]; then
    echo "SDL for $sdl_platform in $sdl_prefix: up to date (stamp $stamp)"
  else
    echo "SDL for $sdl_platform in $sdl_prefix: rebuild (stamp $stamp; the prefix holds $built)"
  fi
}

# build_sdl_libraries: the five libraries (and sdl_extra_build) into the
# prefix, from scratch, unless it already holds a complete build with the
# same stamp. The stamp is written last, so a build that stops half-way is
# done again from the start.
build_sdl_libraries() {
  local stamp name
  stamp=$(sdl_stamp)
  if [ "$(cat "$sdl_prefix/.sdl-stamp" 2>/dev/null)" = "$stamp" ]; then
    echo "SDL libraries for $sdl_platform already built with the same inputs in $sdl_prefix"
    return
  fi
  echo "Building the SDL libraries for $sdl_platform afresh in $sdl_prefix (stamp $stamp)"
  rm -rf "$sdl_prefix" "$sdl_work"
  for name in "${sdl_libraries[@]}"; do
    local options=()
    mapfile -t options < <(sdl_library_options "$name")
    build_sdl_library "$name" "${options[@]}"
  done
  if declare -F sdl_extra_build >/dev/null; then
    sdl_extra_build
  fi
  sdl_inputs >"$sdl_prefix/.sdl-inputs"
  echo "$stamp" >"$sdl_prefix/.sdl-stamp"
}
