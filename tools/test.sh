#!/usr/bin/env bash
# Installs everything the tests need, builds the game and its tests with
# warnings as errors, and runs the whole suite with CTest.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/test"
jobs=$(nproc)

echo "Checking build and test dependencies"
"$root/tools/install-deps.sh" test

echo "Building in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMBO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j "$jobs"

echo "Running the test suite"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
