#!/usr/bin/env bash
# Builds PLIMBO for web browsers into build/web/: the page, its own script,
# Emscripten's script, the WebAssembly module, the data file that holds the
# three assets, the web app manifest with its icons and the service worker
# that keeps the game playable offline; and build/web/plimbo-VERSION-web.zip,
# the same files with index.html at the root, for static web game hosts.
# First the four SDL libraries are built for WebAssembly, as static
# libraries, from Debian 12's verified source packages, into
# build/web-sdl/prefix (skipped when that prefix is complete). Installs only
# what the build needs; the tests' browser comes with tools/test-web.sh.
#
# Usage: tools/build-web.sh
# Serve the result on 127.0.0.1: python3 -m http.server -d build/web --bind 127.0.0.1
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

fail() { echo "build-web: $*" >&2; exit 1; }

echo "Checking the web build's dependencies"
"$root/tools/install-deps.sh" web
for tool in emcc cmake pkg-config node npm dpkg-source zip git sha256sum; do
  command -v "$tool" >/dev/null || fail "$tool is missing after tools/install-deps.sh web"
done

source "$root/tools/lib/web-build.sh"
use_emscripten

install_closure_compiler

echo "Fetching the SDL sources"
"$root/tools/fetch-sdl-sources.sh"

# Static libraries, linked into the game's module.
sdl_platform=WebAssembly
sdl_toolchain=$web_toolchain
sdl_work="$root/build/web-sdl"
sdl_prefix="$sdl_work/prefix"
sdl_cmake_options=(-DPLIMBO_SDL_PREFIX="$sdl_prefix" -DBUILD_SHARED_LIBS=OFF "${web_size_flags[@]}")
source "$root/tools/lib/sdl-libraries.sh"

# The prefix is complete when it was built with these very settings.
sdl_settings=$(printf '%s\n' "${sdl_cmake_options[@]}" "${sdl2_web_options[@]}" "$sdl2_web_c_flags" "${sdl_image_options[@]}" \
  "${sdl_image_web_options[@]}" "${sdl_mixer_options[@]}")
if [ -f "$sdl_prefix/.complete" ] && [ "$(cat "$sdl_prefix/.complete")" = "$sdl_settings" ]; then
  echo "SDL libraries for WebAssembly already built in $sdl_prefix"
else
  rm -rf "$sdl_work"
  build_sdl_library SDL2 "${sdl2_web_options[@]}" "-DCMAKE_C_FLAGS_RELEASE=$sdl2_web_c_flags"
  build_sdl_library SDL2_image "${sdl_image_options[@]}" "${sdl_image_web_options[@]}"
  build_sdl_library SDL2_mixer "${sdl_mixer_options[@]}"
  build_sdl_library SDL2_gfx
  printf '%s\n' "$sdl_settings" >"$sdl_prefix/.complete"
fi

game_build="$root/build/web-game"
out="$root/build/web"
echo "Building the game for WebAssembly in $game_build"
cmake --no-warn-unused-cli -S "$root" -B "$game_build" -DCMAKE_TOOLCHAIN_FILE="$web_toolchain" -DPLIMBO_SDL_PREFIX="$sdl_prefix" \
  -DCMAKE_BUILD_TYPE=Release "${web_size_flags[@]}" "${web_game_options[@]}" -DPLIMBO_WARNINGS_AS_ERRORS=ON \
  -DPLIMBO_BUILD_TESTS=OFF >/dev/null
cmake --build "$game_build" -j "$jobs"

source "$root/tools/lib/version.sh"
echo "Putting the page together in $out"
make_web_page "$game_build" "$out"
zip="$out/plimbo-$plimbo_version-web.zip"
echo "Packing the page into $zip"
make_web_zip "$out" "$zip"

echo "Built the web game in $out"
