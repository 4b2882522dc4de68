#!/usr/bin/env bash
# Builds PLIMBO for web browsers into build/web/: the page, its script, the
# WebAssembly module and the data file that holds the three assets. First
# the four SDL libraries are built for WebAssembly, as static libraries,
# from Debian 12's verified source packages, into build/web-sdl/prefix
# (skipped when that prefix is complete). Also installs what the web tests
# use: Debian's Chromium and playwright-core from npm.
#
# Usage: tools/build-web.sh
# Serve the result on 127.0.0.1: python3 -m http.server -d build/web --bind 127.0.0.1
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
toolchain="$root/cmake/toolchains/emscripten.cmake"

fail() { echo "build-web: $*" >&2; exit 1; }

echo "Checking the web build's dependencies"
"$root/tools/install-deps.sh" web
for tool in emcc cmake pkg-config node npm chromium; do
  command -v "$tool" >/dev/null || fail "$tool is missing after tools/install-deps.sh web"
done

# Debian's emcc reads a read-only cache of prebuilt system libraries under
# /usr/share/emscripten/cache. A tree of links to it inside build/ lets
# Emscripten add any library variant it still lacks there, not in $HOME.
debian_cache=/usr/share/emscripten/cache
[ -f "$debian_cache/sysroot_install.stamp" ] || fail "$debian_cache is missing (Debian package emscripten)"
export EM_CACHE="$root/build/emscripten-cache"
export EM_FROZEN_CACHE=0
if [ ! -f "$EM_CACHE/sysroot_install.stamp" ]; then
  echo "Linking Emscripten's prebuilt cache into $EM_CACHE"
  rm -rf "$EM_CACHE"
  mkdir -p "$(dirname "$EM_CACHE")"
  cp -rs "$debian_cache" "$EM_CACHE"
  rm -f "$EM_CACHE/cache.lock"
fi
# Debian's emcc runs its JavaScript tools with node; they need Debian's
# acorn module, which a node from elsewhere does not look for.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

echo "Fetching the SDL sources"
"$root/tools/fetch-sdl-sources.sh"

# Static libraries, linked into the game's module.
sdl_platform=WebAssembly
sdl_toolchain=$toolchain
sdl_work="$root/build/web-sdl"
sdl_prefix="$sdl_work/prefix"
sdl_cmake_options=(-DPLIMBO_SDL_PREFIX="$sdl_prefix" -DBUILD_SHARED_LIBS=OFF)
source "$root/tools/lib/sdl-libraries.sh"

if [ -f "$sdl_prefix/.complete" ]; then
  echo "SDL libraries for WebAssembly already built in $sdl_prefix"
else
  rm -rf "$sdl_work"
  build_sdl_library SDL2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  build_sdl_library SDL2_image "${sdl_image_options[@]}"
  build_sdl_library SDL2_mixer "${sdl_mixer_options[@]}"
  build_sdl_library SDL2_gfx
  touch "$sdl_prefix/.complete"
fi

game_build="$root/build/web-game"
out="$root/build/web"
echo "Building the game for WebAssembly in $game_build"
cmake -S "$root" -B "$game_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPLIMBO_SDL_PREFIX="$sdl_prefix" \
  -DCMAKE_BUILD_TYPE=Release -DPLIMBO_WARNINGS_AS_ERRORS=ON -DPLIMBO_BUILD_TESTS=ON >/dev/null
cmake --build "$game_build" -j "$jobs"
rm -rf "$out"
mkdir -p "$out"
cp "$game_build"/plimbo.html "$out/index.html"
cp "$game_build"/plimbo.js "$game_build"/plimbo.wasm "$game_build"/plimbo.data "$out/"
cp "$root/packaging/icons/plimbo-32.png" "$out/favicon.png"

echo "Installing the web tests' playwright-core"
node_folder="$root/build/web-node"
mkdir -p "$node_folder"
cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$node_folder/"
if ! cmp -s "$node_folder/package-lock.json" "$node_folder/node_modules/.installed-from-lock"; then
  (cd "$node_folder" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
  cp "$node_folder/package-lock.json" "$node_folder/node_modules/.installed-from-lock"
fi

echo "Built the web game in $out"
