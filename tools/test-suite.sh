#!/usr/bin/env bash
# Builds the game and its test suite natively in BUILD_FOLDER with warnings
# as errors and runs the whole suite with CTest, printing the output of each
# test that fails. The options after the folder go to CMake: tools/test.sh
# runs it once plain (build/test) and once with -DPLIMBO_SANITIZE=address,undefined
# (build/sanitize), where the sanitizers' reports fail the test they occur in.
#
# Usage: tools/test-suite.sh BUILD_FOLDER [CMAKE OPTION...]
# Environment: PLIMBO_JOBS, the compile and CTest jobs (default: nproc)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_FOLDER [CMAKE OPTION...]" >&2; exit 2; }
build=$1
shift
jobs=${PLIMBO_JOBS:-$(nproc)}

echo "Building in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMBO_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
cmake --build "$build" -j "$jobs"
echo "Running the test suite in $build"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
