#!/usr/bin/env bash
# Runs inside the Debian 13 build root, with the clone at /plimbo
# (tools/test-debian13.sh enters it): the game's hostile files against
# Debian 13's own SDL2_image and SDL2_mixer, under AddressSanitizer and
# UndefinedBehaviorSanitizer, each built with that release's compilers and
# -dev packages as tools/fuzz.sh and the sanitize step build them on
# Debian 12: every stored fuzz case replayed (tools/fuzz.sh --replay), and
# the files tests, which place damaged and hostile files as the built
# program's assets, run with CTest.
#
# Usage: debian13-in-root.sh
# Environment: jobs
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out="$root/build/debian13"
: "${jobs:?the compile and CTest jobs}"
mkdir -p "$out"

echo "Debian $(cat /etc/debian_version): $(dpkg-query -W -f='${Package} ${Version}, ' \
  libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 clang g++ | sed 's/, $//')"

echo "== The stored fuzz cases, replayed under the sanitizers"
PLIMBO_FUZZ_BUILD="$out/fuzz" PLIMBO_JOBS="$jobs" bash "$root/tools/fuzz.sh" --replay

echo "== The files tests, built with AddressSanitizer and UndefinedBehaviorSanitizer"
build="$out/sanitize"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMBO_WARNINGS_AS_ERRORS=ON \
  -DPLIMBO_SANITIZE=address,undefined >"$out/sanitize.configure.log" 2>&1 ||
  { tail -n 40 "$out/sanitize.configure.log" >&2; echo "configuring $build failed" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target files_tests
# As tools/test-suite.sh runs the sanitized suite: a sanitizer's report
# fails the case it occurs in. No case found is a failure.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" -L '^files_tests$'
