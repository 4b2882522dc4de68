#!/usr/bin/env bash
# Builds the web game (tools/build-web.sh) and tests it: the hands, balls and
# frame loop suites built with Emscripten and run under Node, and the page
# in the three browser engines side by side, Chromium (headless, through
# playwright-core), Firefox ESR (through puppeteer-core over WebDriver BiDi)
# and WebKitGTK (through selenium-webdriver and WebKitWebDriver), the two
# with a window on a private Xvfb and sound into a private PulseAudio
# server's null sink (tests/web/browser.js): the page, steering,
# balls, the sound, the console, the fit on phones, laptops and desktops,
# touch, full screen, the progress bar and failed downloads, offline play
# and a rebuild with a changed asset (the page built a second time, with a
# mirrored jungle.png), the manifest, a browser without WebGL, and WebGL's
# pixels against SDL's software renderer on the desktop; and the offline
# copy on an origin shared with other games and under a bad link or host
# (tests/web/offline.test.js, and its tidying, tests/web/worker-tidy.test.js).
# The screenshots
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
use_suites_sdl() {
  use_web_sdl_set "WebAssembly with threads (for the suites under Node)" "$root/build/web-suites-sdl" "${threads_flags[@]}"
  # shellcheck disable=SC2034 # read by sdl_library_options, through a nameref
  sdl_SDL2_options=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=ON)
  # shellcheck disable=SC2034 # read by build_sdl_libraries (tools/lib/sdl-libraries.sh)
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
}
if [ "${1:-}" = --sdl-status ]; then
  use_suites_sdl
  sdl_status
  exit 0
fi
desktop=$(realpath -m "${1:-$root/build/web-desktop}")
game_sdl_prefix="$root/build/web-sdl/prefix"

# Everything the parts below share comes first, once: the packages, the
# SDL sources, Emscripten's cache and the browser drivers.
echo "Checking the web build's and tests' dependencies"
"$root/tools/install-deps.sh" web web-test test-programs
for tool in chromium firefox-esr WebKitWebDriver Xvfb pulseaudio pactl node npm convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing after tools/install-deps.sh web-test"
done
[ -f /usr/src/googletest/CMakeLists.txt ] || fail "/usr/src/googletest is missing (Debian package googletest)"
echo "Fetching the SDL sources"
"$root/tools/fetch-sdl-sources.sh"
use_emscripten
install_closure_compiler
install_browser_drivers

# The parts, side by side (tools/lib/steps.sh), each as soon as the parts it
# needs are built. The three SDL sets for WebAssembly take the most time:
# their configure runs one check after another, each an emcc run.

# The game's page, as tools/build-web.sh builds it.
build_page() {
  "$root/tools/build-web.sh"
}

# The hands, balls and frame loop suites, built with the threaded SDL and
# run under Node.
run_suites() {
  use_suites_sdl
  build_sdl_libraries
  local suites="$root/build/web-suites"
  echo "Building the hands, balls and frame loop suites for Node in $suites"
  # Afresh: a configured tree keeps the SDL it found first.
  rm -rf "$suites"
  cmake --no-warn-unused-cli -S "$root" -B "$suites" -DCMAKE_TOOLCHAIN_FILE="$web_toolchain" -DPLIMBO_SDL_PREFIX="$sdl_prefix" \
    -DCMAKE_BUILD_TYPE=Release "${threads_flags[@]}" -DPLIMBO_WARNINGS_AS_ERRORS=ON \
    -DPLIMBO_BUILD_TESTS=OFF -DPLIMBO_NODE_SUITES=ON >/dev/null
  cmake --build "$suites" -j "$jobs" --target node_suites
  # All but the check that the process's resident memory stays flat: under
  # Node the process is the JavaScript engine, whose memory is not the
  # game's (and Emscripten's page size, 64 KiB, is not the kernel's).
  echo "Running the suites under Node"
  (cd "$suites" && ctest --output-on-failure -j "$jobs" -E 'MemoryFlat$')
}

# The rebuild that the offline test swaps in: the same page with one asset
# changed, the jungle mirrored.
changed_assets="$root/build/web-changed-assets"
changed_out="$root/build/web-changed"
build_changed_page() {
  local changed_build="$root/build/web-game-changed"
  echo "Building the page again with a changed jungle.png into $changed_out"
  rm -rf "$changed_assets"
  mkdir -p "$changed_assets"
  cp "$root/assets/soda_plimbor.png" "$root/assets/monkey.wav" "$changed_assets/"
  convert "$root/assets/jungle.png" -flop "$changed_assets/jungle.png"
  cmake --no-warn-unused-cli -S "$root" -B "$changed_build" -DCMAKE_TOOLCHAIN_FILE="$web_toolchain" -DPLIMBO_SDL_PREFIX="$game_sdl_prefix" \
    -DCMAKE_BUILD_TYPE=Release "${web_size_flags[@]}" "${web_game_options[@]}" -DPLIMBO_WARNINGS_AS_ERRORS=ON -DPLIMBO_BUILD_TESTS=OFF \
    -DPLIMBO_WEB_ASSET_DIR="$changed_assets" >/dev/null
  cmake --build "$changed_build" -j "$jobs" --target plimbo
  make_web_page "$changed_build" "$changed_out"
}

# The renderer agreement page draws with SDL's software renderer as well
# as with WebGL; the game's SDL2 leaves that renderer out, so the page
# links SDL2 built once more with it (build/web-probes-sdl/prefix), beside
# the game's other three libraries: both go into
# build/web-probes-sdl/linked once both are built.
probes_sdl="$root/build/web-probes-sdl"
use_probes_sdl() {
  use_web_sdl_set "WebAssembly, with the software renderer (for the renderer agreement page)" "$probes_sdl" "${web_size_flags[@]}"
  # shellcheck disable=SC2034 # read by build_sdl_libraries (tools/lib/sdl-libraries.sh)
  sdl_libraries=(SDL2)
  # shellcheck disable=SC2034 # read by sdl_library_options, through a nameref
  sdl_SDL2_options=("${sdl2_web_options[@]}" "-DCMAKE_C_FLAGS_RELEASE=$sdl2_web_c_flags -DSDL_VIDEO_RENDER_SW=1")
}
build_probes_sdl() {
  use_probes_sdl
  build_sdl_libraries
}
probes="$root/build/web-probes"
build_probes_page() {
  local linked="$probes_sdl/linked"
  echo "Putting the game's SDL libraries and the SDL2 with the software renderer together in $linked"
  rm -rf "$linked"
  mkdir -p "$linked"
  cp -a "$game_sdl_prefix/." "$linked/"
  cp -a "$probes_sdl/prefix/." "$linked/"
  rm -f "$linked/.sdl-stamp" "$linked/.sdl-inputs"
  echo "Building the renderer agreement page in $probes"
  rm -rf "$probes"
  cmake --no-warn-unused-cli -S "$root" -B "$probes" -DCMAKE_TOOLCHAIN_FILE="$web_toolchain" -DPLIMBO_SDL_PREFIX="$linked" \
    -DCMAKE_BUILD_TYPE=Release "${web_size_flags[@]}" -DPLIMBO_WARNINGS_AS_ERRORS=ON -DPLIMBO_BUILD_TESTS=ON >/dev/null
  cmake --build "$probes" -j "$jobs" --target renderer_agreement
}

source "$root/tools/lib/desktop-test-programs.sh"
build_desktop_programs() {
  build_desktop_test_programs "$desktop" screen_probe renderer_agreement
}

# run_engine_tests ENGINE FILE...: the browser test files under Node, in
# ten minutes at most. At the limit, timeout interrupts the whole process
# group (SIGINT, on which each engine's adapter closes its browser, as it
# does not on TERM under Node's test runner), and kills it ten seconds
# later if it is still there.
run_engine_tests() {
  local engine=$1 status=0
  shift
  timeout -s INT -k 10 600 node --test --test-reporter=spec "$@" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "test-web: the tests in $engine did not end within 10 minutes and were stopped;" \
      "the one that stuck is the next after the last reported, or, with all of them" \
      "reported, something a test left open kept Node running"
  fi
  return "$status"
}

run_browsers() {
  # One X server for the engines with a window, large enough for the
  # desktop-sized window and its browser's bars. (Not local: the trap that
  # ends them runs when the part's shell exits, after this function.)
  xvfb_work=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$xvfb_work/display" 2>"$xvfb_work/xvfb.log" &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$xvfb_work"' EXIT
  for _ in $(seq 600); do [ -s "$xvfb_work/display" ] && break; sleep 0.1; done
  [ -s "$xvfb_work/display" ] || fail "Xvfb did not start: $(cat "$xvfb_work/xvfb.log")"
  # And a sound server of their own, with a sink that plays into nothing:
  # Firefox and WebKit start a page's audio only where there is an output.
  HOME="$xvfb_work" XDG_RUNTIME_DIR="$xvfb_work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-target=stderr -L "module-null-sink sink_name=plimbo" \
    -L "module-native-protocol-unix socket=$xvfb_work/sound auth-anonymous=1" 2>"$xvfb_work/pulse.log" &
  pulse=$!
  trap 'kill "$xvfb" "$pulse" 2>/dev/null || true; rm -rf "$xvfb_work"' EXIT
  for _ in $(seq 600); do PULSE_SERVER="unix:$xvfb_work/sound" pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  PULSE_SERVER="unix:$xvfb_work/sound" pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(cat "$xvfb_work/pulse.log")"

  local engines=(chromium firefox webkit) engine index started=$SECONDS pids=() failed=()
  echo "Running the browser tests in ${engines[*]}, side by side, each with its log in $steps_log_dir/browsers-ENGINE.log"
  for engine in "${engines[@]}"; do
    # The offline tests run in Chromium only: some need its DevTools
    # protocol, and Firefox ESR takes a download cut off part way as whole
    # (docs/web-offline.md). The worker's tidying under Node beside them.
    local test_files=("$root/tests/web/game.test.js")
    [ "$engine" != chromium ] || test_files+=("$root/tests/web/offline.test.js" "$root/tests/web/worker-tidy.test.js")
    # The engine's run is given ten minutes, several times what it takes
    # on a busy machine: a browser that stops answering is then stopped with
    # its tests, after the report of the tests that had passed; the one
    # that stuck is the next in its file.
    DISPLAY=":$(tr -d '[:space:]' <"$xvfb_work/display")" \
    PULSE_SERVER="unix:$xvfb_work/sound" \
    PLIMBO_ENGINE=$engine \
    PLIMBO_WEB_DIR="$root/build/web" \
    PLIMBO_WEB_CHANGED="$changed_out" \
    PLIMBO_WEB_PROBES="$probes" \
    PLIMBO_SCREEN_PROBE="$desktop/tests/e2e/screen_probe" \
    PLIMBO_AGREEMENT="$desktop/tests/e2e/renderer_agreement" \
    PLIMBO_ASSETS="$root/assets" \
    PLIMBO_CHANGED_ASSETS="$changed_assets" \
    NODE_PATH="$root/build/web-node/node_modules" \
      run_engine_tests "$engine" "${test_files[@]}" >"$steps_log_dir/browsers-$engine.log" 2>&1 &
    pids+=($!)
  done
  for index in "${!engines[@]}"; do
    wait "${pids[$index]}" || failed+=("${engines[$index]}")
  done
  echo "The browser tests took $((SECONDS - started)) s in ${engines[*]} side by side"
  [ ${#failed[@]} -eq 0 ] || fail "the browser tests failed in: ${failed[*]}"
}

# part FUNCTION: a part's function with its share of the jobs.
part() {
  jobs=$PLIMBO_JOBS
  "$@"
}
source "$root/tools/lib/steps.sh"
steps_log_dir="$root/build/test-logs/web"
# Twice the jobs, as in tools/test.sh: most of each SDL set's time is its
# configure, one check at a time.
# shellcheck disable=SC2034 # read by run_steps (tools/lib/steps.sh)
steps_cores=$((jobs * 2))
# Below the test command's limit for the whole web step, so that a part
# that never ends is stopped and named here first, with what it ran.
# shellcheck disable=SC2034 # read by run_steps (tools/lib/steps.sh)
steps_time_limit=3600
step page - 2 part build_page
step suites - 2 part run_suites
step probes-sdl - 1 part build_probes_sdl
step desktop - 1 part build_desktop_programs
step changed-page page 1 part build_changed_page
step probes-page page,probes-sdl 1 part build_probes_page
step browsers page,changed-page,probes-page,desktop 1 part run_browsers
rm -f "$steps_log_dir"/browsers-*.log
status=0
run_steps || status=$?
# The tests' own reports, whatever the end.
for log in "$steps_log_dir"/{suites,browsers-chromium,browsers-firefox,browsers-webkit,browsers}.log; do
  if [ -f "$log" ]; then
    echo
    echo "==== $(basename "$log" .log) ($log)"
    cat "$log"
  fi
done
[ "$status" -eq 0 ] || fail "a part failed (the table above names it and its log)"
