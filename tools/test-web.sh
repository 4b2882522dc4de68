#!/usr/bin/env bash
# Builds the web game (tools/build-web.sh) and tests it: the hands, balls and
# frame loop suites built with Emscripten and run under Node, and the page
# in Debian's headless Chromium with playwright-core: the page, steering,
# balls, the sound, the console, the fit on phones, laptops and desktops,
# touch, full screen, the progress bar and failed downloads, offline play
# and a rebuild with a changed asset (the page built a second time, with a
# mirrored jungle.png), the manifest, a browser without WebGL, and WebGL's
# pixels against SDL's software renderer on the desktop; and the offline
# copy on an origin shared with other games and under a bad link or host
# (tests/web/offline.test.js). The screenshots
# are read with the desktop tests' screen probe, so this also needs a
# desktop build of the test programs: the folder given (tools/test.sh
# passes its own), or build/web-desktop.
#
# Usage: tools/test-web.sh [DESKTOP_BUILD_FOLDER | --sdl-status]
#   --sdl-status: only says whether the suites' SDL prefix is up to date or
#   would be rebuilt, and builds nothing
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${PLIMBO_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}

fail() { echo "test-web: $*" >&2; exit 1; }
source "$root/tools/lib/web-build.sh"

# The suites start the game as it starts everywhere, sound included, on
# SDL's dummy drivers; SDL's dummy audio needs a thread of its own, so they
# link a second build of the four libraries with threads (WebAssembly
# threads, which Node has), with all of SDL's renderers and blitters, into
# build/web-suites-sdl/prefix. GoogleTest goes into the same prefix, the
# one place the web toolchain looks for libraries.
threads_flags=(-DCMAKE_C_FLAGS_RELEASE="$web_release_flags -pthread"
               -DCMAKE_CXX_FLAGS_RELEASE="$web_release_flags -pthread")
sdl_platform="WebAssembly with threads (for the suites under Node)"
sdl_toolchain=$web_toolchain
sdl_compiler=(emcc)
sdl_work="$root/build/web-suites-sdl"
sdl_prefix="$sdl_work/prefix"
sdl_cmake_options=(-DPLIMBO_SDL_PREFIX="$sdl_prefix" -DBUILD_SHARED_LIBS=OFF "${threads_flags[@]}")
source "$root/tools/lib/sdl-libraries.sh"
sdl_SDL2_options=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=ON)
sdl_extra_inputs=("googletest $(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo missing)")
sdl_extra_build() {
  echo "Building GoogleTest for WebAssembly from Debian's sources in /usr/src/googletest"
  local work="$sdl_work/googletest"
  cmake -S /usr/src/googletest -B "$work" -DCMAKE_TOOLCHAIN_FILE="$web_toolchain" -DPLIMBO_SDL_PREFIX="$sdl_prefix" \
    -DCMAKE_BUILD_TYPE=Release "${threads_flags[@]}" -DCMAKE_INSTALL_PREFIX="$sdl_prefix" \
    -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON >"$work.configure.log" 2>&1 ||
    fail "configuring GoogleTest failed; see $work.configure.log"
  cmake --build "$work" -j "$jobs" >"$work.build.log" 2>&1 || fail "building GoogleTest failed; see $work.build.log"
  cmake --install "$work" >/dev/null
}
if [ "${1:-}" = --sdl-status ]; then
  sdl_status
  exit 0
fi
desktop=$(realpath -m "${1:-$root/build/web-desktop}")

"$root/tools/build-web.sh"

echo "Checking the web tests' dependencies"
"$root/tools/install-deps.sh" web-test
for tool in chromium node npm convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing after tools/install-deps.sh web-test"
done
[ -f /usr/src/googletest/CMakeLists.txt ] || fail "/usr/src/googletest is missing (Debian package googletest)"

use_emscripten

install_playwright

echo "Fetching the SDL sources"
"$root/tools/fetch-sdl-sources.sh"
build_sdl_libraries

suites="$root/build/web-suites"
echo "Building the hands, balls and frame loop suites for Node in $suites"
# Afresh: a configured tree keeps the SDL it found first.
rm -rf "$suites"
cmake --no-warn-unused-cli -S "$root" -B "$suites" -DCMAKE_TOOLCHAIN_FILE="$web_toolchain" -DPLIMBO_SDL_PREFIX="$sdl_prefix" \
  -DCMAKE_BUILD_TYPE=Release "${threads_flags[@]}" -DPLIMBO_WARNINGS_AS_ERRORS=ON \
  -DPLIMBO_BUILD_TESTS=OFF -DPLIMBO_NODE_SUITES=ON >/dev/null
cmake --build "$suites" -j "$jobs" --target loop_tests hands_tests balls_tests
# All but the check that the process's resident memory stays flat: under
# Node the process is the JavaScript engine, whose memory is not the
# game's (and Emscripten's page size, 64 KiB, is not the kernel's).
echo "Running the suites under Node"
(cd "$suites" && ctest --output-on-failure -j "$jobs" -E 'MemoryFlat$')

sdl_prefix="$root/build/web-sdl/prefix"
# The rebuild that the offline test swaps in: the same page with one asset
# changed, the jungle mirrored.
changed_assets="$root/build/web-changed-assets"
changed_build="$root/build/web-game-changed"
changed_out="$root/build/web-changed"
echo "Building the page again with a changed jungle.png into $changed_out"
rm -rf "$changed_assets"
mkdir -p "$changed_assets"
cp "$root/assets/soda_plimbor.png" "$root/assets/monkey.wav" "$changed_assets/"
convert "$root/assets/jungle.png" -flop "$changed_assets/jungle.png"
cmake --no-warn-unused-cli -S "$root" -B "$changed_build" -DCMAKE_TOOLCHAIN_FILE="$web_toolchain" -DPLIMBO_SDL_PREFIX="$sdl_prefix" \
  -DCMAKE_BUILD_TYPE=Release "${web_size_flags[@]}" -DPLIMBO_WARNINGS_AS_ERRORS=ON -DPLIMBO_BUILD_TESTS=OFF \
  -DPLIMBO_WEB_ASSET_DIR="$changed_assets" >/dev/null
cmake --build "$changed_build" -j "$jobs" --target plimbo
make_web_page "$changed_build" "$changed_out"

source "$root/tools/lib/desktop-test-programs.sh"
build_desktop_test_programs "$desktop" screen_probe renderer_agreement

echo "Running the browser tests in headless Chromium"
PLIMBO_WEB_DIR="$root/build/web" \
PLIMBO_WEB_CHANGED="$changed_out" \
PLIMBO_WEB_PROBES="$root/build/web-game" \
PLIMBO_SCREEN_PROBE="$desktop/tests/e2e/screen_probe" \
PLIMBO_AGREEMENT="$desktop/tests/e2e/renderer_agreement" \
PLIMBO_ASSETS="$root/assets" \
PLIMBO_CHANGED_ASSETS="$changed_assets" \
NODE_PATH="$root/build/web-node/node_modules" \
  node --test "$root/tests/web/game.test.js" "$root/tests/web/offline.test.js"
