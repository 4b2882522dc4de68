#!/usr/bin/env bash
# The web game's first visit: time from the start of the page load to the
# first frame, median of cold loads in headless Chromium, on this machine's
# loopback and under an emulated slow-4G network (benchmarks/web_first_frame.js),
# and what the browser downloads, per file raw and gzip -9. A measurement,
# not a test: nothing fails on a slow machine.
#
# Usage: benchmarks/web-first-frame.sh [WEB_DIR]   (default: build/web, built first)
# Environment: PLIMBO_FIRST_FRAME_LOADS (default 5)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
loads=${PLIMBO_FIRST_FRAME_LOADS:-5}

fail() { echo "web-first-frame: $*" >&2; exit 1; }

if [ $# -ge 1 ]; then
  web=$(realpath "$1")
else
  echo "== building the web game"
  "$root/tools/build-web.sh" >/dev/null
  web="$root/build/web"
fi
[ -f "$web/index.html" ] || fail "$web holds no built page"
"$root/tools/install-deps.sh" web-test >/dev/null
source "$root/tools/lib/web-build.sh"
install_browser_drivers >/dev/null

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(chromium --version 2>/dev/null)"
echo "== what the page downloads from $web"
printf '%-22s %12s %12s\n' file "raw bytes" "gzip -9"
raw_total=0
gzip_total=0
for file in index.html page.js plimbo.js plimbo.wasm plimbo.data favicon.png manifest.webmanifest; do
  [ -f "$web/$file" ] || continue  # an older build has fewer files
  raw=$(stat -c %s "$web/$file")
  packed=$(gzip -9c "$web/$file" | wc -c)
  raw_total=$((raw_total + raw))
  gzip_total=$((gzip_total + packed))
  printf '%-22s %12d %12d\n' "$file" "$raw" "$packed"
done
printf '%-22s %12d %12d\n' all "$raw_total" "$gzip_total"
# The first visit's budget: 350 kB gzip (a measurement: nothing fails).
budget=350000
echo "first visit: $gzip_total bytes gzip, $( [ "$gzip_total" -le "$budget" ] && echo within || echo NOT within ) the budget of $budget"

echo "== first frame, median of $loads cold loads each"
NODE_PATH="$root/build/web-node/node_modules" node "$root/benchmarks/web_first_frame.js" "$web" "$loads"
