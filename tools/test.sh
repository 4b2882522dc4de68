#!/usr/bin/env bash
# Installs everything the tests need, builds the game and its tests with
# warnings as errors, and runs the whole suite with CTest; then builds and
# runs the suite again under AddressSanitizer and UndefinedBehaviorSanitizer;
# then replays every stored fuzz case and fuzzes the asset loaders for a
# minute; then tests the other platforms, each with its own script: the
# Windows release and its suites under Wine (tools/test-windows.sh), the
# suite cross-built for arm64 and i386 (tools/test-foreign.sh), and the web
# game in headless Chromium (tools/test-web.sh); last, builds the release
# into dist/ (tools/release.sh) and tests its downloads (tests/release).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

echo "Checking build and test dependencies"
"$root/tools/install-deps.sh" test

build="$root/build/test"
echo "Building in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMBO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j "$jobs"
echo "Running the test suite"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

sanitized="$root/build/sanitize"
echo "Building with AddressSanitizer and UndefinedBehaviorSanitizer in $sanitized"
cmake -S "$root" -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMBO_WARNINGS_AS_ERRORS=ON \
  -DPLIMBO_SANITIZE=address,undefined >/dev/null
cmake --build "$sanitized" -j "$jobs"
echo "Running the test suite under the sanitizers"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$sanitized" --output-on-failure -j "$jobs"

echo "Replaying the stored fuzz cases and fuzzing the asset loaders for a minute"
"$root/tools/fuzz.sh" 60

# Windows: the cross-built release and its tests under Wine (tools/test-windows.sh).
echo "Testing the Windows release under Wine"
PLIMBO_NATIVE_BUILD="$build" "$root/tools/test-windows.sh"

echo "Cross-building and running the suite for arm64 (under QEMU) and i386"
"$root/tools/test-foreign.sh"

# The web build in headless Chromium; it reuses the desktop build above for
# its screen probe.
echo "Building the web game and testing it in Chromium"
"$root/tools/test-web.sh" "$build"

echo "Building the portable Linux downloads and playing them in Debian 11, 12 and 13 roots"
PLIMBO_NATIVE_BUILD="$build" "$root/tools/test-linux-portable.sh"

# The downloads, built as a release is (reusing the Windows and web builds
# above), then checked, installed and started (tests/release).
echo "Building every download into dist/ (tools/release.sh)"
"$root/tools/release.sh"
echo "Testing the downloads in dist/ and the reproducibility check's report"
bash "$root/tests/release/release_test.sh" "$root/dist"
bash "$root/tests/release/compare_test.sh"
