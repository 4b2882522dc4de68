#!/usr/bin/env bash
# Builds the web game (tools/build-web.sh) and tests it in Debian's headless
# Chromium with playwright-core: the page, steering, balls, the console, a
# browser without WebGL, and WebGL's pixels against SDL's software renderer
# on the desktop. The screenshots are read with the desktop tests' screen
# probe, so this also needs a desktop build of the test programs: the folder
# given (tools/test.sh passes its own), or build/web-desktop.
#
# Usage: tools/test-web.sh [DESKTOP_BUILD_FOLDER]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
desktop=$(realpath -m "${1:-$root/build/web-desktop}")

"$root/tools/build-web.sh"

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
source "$root/tools/lib/desktop-test-programs.sh"
build_desktop_test_programs "$desktop" screen_probe renderer_agreement

echo "Running the browser tests in headless Chromium"
PLIMBO_WEB_DIR="$root/build/web" \
PLIMBO_WEB_PROBES="$root/build/web-game" \
PLIMBO_SCREEN_PROBE="$desktop/tests/e2e/screen_probe" \
PLIMBO_AGREEMENT="$desktop/tests/e2e/renderer_agreement" \
PLIMBO_ASSETS="$root/assets" \
NODE_PATH="$root/build/web-node/node_modules" \
  node --test "$root/tests/web/game.test.js"
