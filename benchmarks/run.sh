#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: the frame, updateBalls and
# start-up benchmarks on the headless drivers, start-up of the program on
# hostile files, then frame pacing in a real window under Xvfb. Prints the
# machine it ran on first.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
"$root/tools/install-deps.sh" bench

echo "== machine"
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "== building in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPLIMBO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target plimbo_bench plimbo_pacing plimbo_hostile_startup

echo "== benchmarks (median of 5 repetitions)"
"$build/benchmarks/plimbo_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 "$@"

echo "== start-up on hostile files (the program in Release, headless drivers)"
# The shipped assets placed as one another, the seed corpus, the findings
# and samples; the fuzzers' own corpora are there once tools/fuzz.sh has run.
"$build/benchmarks/plimbo_hostile_startup" "$root/assets" "$root/fuzz/corpus" "$root/fuzz/regressions" \
  "$root/tests/app/files/hostile" "$root/build/fuzz/corpus"

echo "== frame pacing under Xvfb"
work=$(mktemp -d)
source "$root/benchmarks/xvfb.sh"
start_xvfb "$work"
cp "$root/assets/soda_plimbor.png" "$root/assets/jungle.png" "$root/assets/monkey.wav" "$work/"
echo "-- the renderer the game picks (OpenGL; Mesa's llvmpipe where there is no GPU)"
(cd "$work" && SDL_AUDIODRIVER=dummy "$build/benchmarks/plimbo_pacing")
echo "-- SDL's software renderer, for comparison"
(cd "$work" && SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software "$build/benchmarks/plimbo_pacing")
