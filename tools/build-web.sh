#!/usr/bin/env bash
# Builds PLIMBO for web browsers into build/web/: the page, its own script,
# Emscripten's script, the WebAssembly module, the data file that holds the
# three assets, the web app manifest with its icons and the service worker
# that keeps the game playable offline; and build/web/plimbo-VERSION-web.zip,
# the same files with index.html at the root and the linked libraries'
# licences in licenses/, for static web game hosts.
# First the four SDL libraries and zlib are built for WebAssembly, as static
# libraries, from Debian 12's verified source packages, into
# build/web-sdl/prefix (kept while every input of their build stays the
# same: tools/lib/sdl-libraries.sh). Installs only what the build needs; the
# tests' browser comes with tools/test-web.sh.
#
# Usage: tools/build-web.sh [--sdl-status]
#   --sdl-status: only says whether the SDL prefix is up to date or would be
#   rebuilt, and builds nothing
# Serve the result on 127.0.0.1: python3 -m http.server -d build/web --bind 127.0.0.1
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${PLIMBO_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}

fail() { echo "build-web: $*" >&2; exit 1; }
mode=build
case "${1:-}" in
  '') ;;
  --sdl-status) mode=sdl-status ;;
  *) fail "usage: $0 [--sdl-status]" ;;
esac

source "$root/tools/lib/web-build.sh"

# Static libraries, linked into the game's module.
use_web_sdl_set WebAssembly "$root/build/web-sdl" "${web_size_flags[@]}"

# shellcheck disable=SC2034 # read by sdl_library_options, through a nameref

sdl_SDL2_options=("${sdl2_web_options[@]}" "-DCMAKE_C_FLAGS_RELEASE=$sdl2_web_c_flags")
# shellcheck disable=SC2034 # read by sdl_library_options, through a nameref
sdl_SDL2_image_options=("${sdl_image_web_options[@]}")
if [ "$mode" = sdl-status ]; then
  sdl_status
  exit 0
fi

# The page and its zip are removed first, so that a build that stops part
# way leaves no earlier build's zip for a release to take.
game_build="$root/build/web-game"
out="$root/build/web"
rm -rf "$out"

echo "Checking the web build's dependencies"
"$root/tools/install-deps.sh" web
for tool in emcc cmake pkg-config node npm dpkg-source zip sha256sum; do
  command -v "$tool" >/dev/null || fail "$tool is missing after tools/install-deps.sh web"
done
use_emscripten

install_closure_compiler

echo "Fetching the SDL sources"
"$root/tools/fetch-sdl-sources.sh"

build_sdl_libraries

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
make_web_zip "$out" "$zip" "$sdl_prefix"

echo "Built the web game in $out"
