#!/usr/bin/env bash
# The game's pace in each browser engine against the desktop's, side by side
# in one run: rounds of the desktop's pacing measurement (the game's frames
# with the renderer it picks, OpenGL, under Xvfb) and then the web page in
# Chromium (headless), Firefox ESR and WebKitGTK (with windows on the same
# Xvfb), one after the other (benchmarks/web_pacing.js). Every speed in the
# game is counted in frames, so the ratio of frame intervals is the ratio of
# the game's pace. The spread is the frame interval's 99th percentile (and,
# in the browsers, its 10th and 90th and its standard deviation). A
# measurement, not a test: nothing fails on a slow machine.
#
# Usage: benchmarks/web-pacing.sh [ENGINE...]   (default: chromium firefox webkit)
# Environment: PLIMBO_PACING_ROUNDS (default 3), PLIMBO_PACING_FRAMES (default 600)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
rounds=${PLIMBO_PACING_ROUNDS:-3}
frames=${PLIMBO_PACING_FRAMES:-600}
engines=("$@")
[ ${#engines[@]} -gt 0 ] || engines=(chromium firefox webkit)

echo "== building the web game"
"$root/tools/build-web.sh" >/dev/null
"$root/tools/install-deps.sh" web-test >/dev/null
fail() { echo "web-pacing: $*" >&2; exit 1; }
source "$root/tools/lib/web-build.sh"
install_browser_drivers >/dev/null
echo "== building the desktop's pacing measurement in $build"
"$root/tools/install-deps.sh" bench >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPLIMBO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target plimbo_pacing >/dev/null

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "== $(chromium --version 2>/dev/null); $(firefox-esr --version 2>/dev/null); WebKitGTK $(dpkg-query -W -f '${Version}' webkit2gtk-driver 2>/dev/null)"
work=$(mktemp -d)
source "$root/benchmarks/xvfb.sh"
start_xvfb "$work"
cp "$root/assets/soda_plimbor.png" "$root/assets/jungle.png" "$root/assets/monkey.wav" "$work/"

printf '%-6s %-9s %12s %9s %8s %8s %8s %8s %9s\n' round where "interval ms" "frames/s" "p10 ms" "p90 ms" "p99 ms" "sd ms" "work ms"
for round in $(seq "$rounds"); do
  desktop=$(cd "$work" && SDL_AUDIODRIVER=dummy "$build/benchmarks/plimbo_pacing")
  interval=$(awk '$1 == "game" && NF == 3 { print $2 }' <<<"$desktop")
  p99=$(awk '$1 == "game" && NF == 3 { print $3 }' <<<"$desktop")
  work_ms=$(awk '/^game work before the wait/ { print $(NF - 1) }' <<<"$desktop")
  printf '%-6s %-9s %12.2f %9.1f %8s %8s %8.2f %8s %9.2f\n' "$round" desktop "$interval" \
    "$(awk -v i="$interval" 'BEGIN { print 1000 / i }')" - - "$p99" - "$work_ms"
  echo "$interval" >>"$work/desktop"

  for engine in "${engines[@]}"; do
    result=$(NODE_PATH="$root/build/web-node/node_modules" node "$root/benchmarks/web_pacing.js" "$root/build/web" "$frames" "$engine")
    read -r interval fps p10 p90 p99 sd work_ms < <(node -e '
      const r = JSON.parse(process.argv[1]);
      console.log(r.medianIntervalMs, r.framesPerSecond, r.p10IntervalMs, r.p90IntervalMs, r.p99IntervalMs,
        r.intervalDeviationMs, r.medianWorkMs);' "$result")
    printf '%-6s %-9s %12.2f %9.1f %8.2f %8.2f %8.2f %8.2f %9.2f\n' "$round" "$engine" "$interval" "$fps" "$p10" "$p90" "$p99" "$sd" "$work_ms"
    echo "$interval" >>"$work/$engine"
  done
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
desktop_median=$(median "$work/desktop")
echo "median frame interval: desktop $desktop_median ms"
for engine in "${engines[@]}"; do
  awk -v d="$desktop_median" -v b="$(median "$work/$engine")" -v e="$engine" \
    'BEGIN { printf "%-9s median frame interval %.2f ms: %.3f of the desktop pace (desktop interval / browser interval)\n", e, b, d / b }'
done
