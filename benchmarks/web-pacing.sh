#!/usr/bin/env bash
# The game's pace in headless Chromium against the desktop's, side by side
# in one run: three rounds, each the desktop's pacing measurement (the
# game's frames with the renderer it picks, OpenGL, under Xvfb) and then the
# web page in Chromium (benchmarks/web_pacing.js). Every speed in the game
# is counted in frames, so the ratio of frame intervals is the ratio of the
# game's pace. A measurement, not a test: nothing fails on a slow machine.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
rounds=${PLIMBO_PACING_ROUNDS:-3}

echo "== building the web game"
"$root/tools/build-web.sh" >/dev/null
"$root/tools/install-deps.sh" web-test >/dev/null
fail() { echo "web-pacing: $*" >&2; exit 1; }
source "$root/tools/lib/web-build.sh"
install_playwright >/dev/null
echo "== building the desktop's pacing measurement in $build"
"$root/tools/install-deps.sh" bench >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPLIMBO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target plimbo_pacing >/dev/null

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(chromium --version 2>/dev/null)"
work=$(mktemp -d)
source "$root/benchmarks/xvfb.sh"
start_xvfb "$work"
cp "$root/assets/soda_plimbor.png" "$root/assets/jungle.png" "$root/assets/monkey.wav" "$work/"

printf '%-6s %-8s %12s %10s %10s %10s %10s\n' round where "interval ms" "frames/s" "work ms" "wait ms" "rest ms"
for round in $(seq "$rounds"); do
  desktop=$(cd "$work" && SDL_AUDIODRIVER=dummy "$build/benchmarks/plimbo_pacing")
  interval=$(awk '$1 == "game" && NF == 3 { print $2 }' <<<"$desktop")
  work_ms=$(awk '/^game work before the wait/ { print $(NF - 1) }' <<<"$desktop")
  printf '%-6s %-8s %12.2f %10.1f %10.2f %10s %10s\n' "$round" desktop "$interval" \
    "$(awk -v i="$interval" 'BEGIN { print 1000 / i }')" "$work_ms" - -
  echo "$interval" >>"$work/desktop"

  browser=$(NODE_PATH="$root/build/web-node/node_modules" node "$root/benchmarks/web_pacing.js" "$root/build/web" 600)
  read -r interval fps work_ms wait_ms rest_ms < <(node -e '
    const r = JSON.parse(process.argv[1]);
    console.log(r.medianIntervalMs, r.framesPerSecond, r.medianWorkMs, r.medianWaitMs, r.medianRestMs);' "$browser")
  printf '%-6s %-8s %12.2f %10.1f %10.2f %10.2f %10.2f\n' "$round" browser "$interval" "$fps" "$work_ms" "$wait_ms" "$rest_ms"
  echo "$interval" >>"$work/browser"
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
desktop_median=$(median "$work/desktop")
browser_median=$(median "$work/browser")
echo "median frame interval: desktop $desktop_median ms, browser $browser_median ms"
awk -v d="$desktop_median" -v b="$browser_median" \
  'BEGIN { printf "the browser game runs at %.3f of the desktop pace (desktop interval / browser interval)\n", d / b }'
