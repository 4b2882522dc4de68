#!/usr/bin/env bash
# Builds the libFuzzer targets of the game's asset loaders with Debian's
# clang, checks that a run ending on a finding leaves no scratch file
# behind, replays every stored case through both (the seeds: the game's
# shipped assets and fuzz/corpus; the hostile samples and every fault found
# so far), then fuzzes each target for half of SECONDS and prints what it
# did: executions, coverage, this run's findings. With --replay it stops
# after the replay: tools/test-debian13.sh runs it so in a Debian 13 root,
# against that release's SDL libraries.
# Usage: tools/fuzz.sh SECONDS | --replay
# Environment: PLIMBO_FUZZ_BUILD, the build folder (default build/fuzz)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-}
if [ "$seconds" != --replay ] && { ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 2 ]; }; then
  echo "usage: $0 SECONDS | --replay (SECONDS at least 2; each of the two targets fuzzes for half)" >&2
  exit 2
fi
build=${PLIMBO_FUZZ_BUILD:-$root/build/fuzz}
targets=(picture sound)

# Each folder of stored cases must be there, and those shipped with cases
# must hold some: the replay below lists them with find, whose complaint
# about a missing folder would be lost, and would pass on fewer cases.
# (fuzz/regressions holds none until a fuzzer has found something.)
[ -d "$root/fuzz/regressions" ] || { echo "fuzz: $root/fuzz/regressions is missing" >&2; exit 1; }
for folder in "$root/fuzz/corpus/picture" "$root/fuzz/corpus/sound" "$root/tests/app/files/hostile"; do
  if [ -z "$(find "$folder" -type f ! -name 'README*' -print -quit 2>/dev/null)" ]; then
    echo "fuzz: no stored cases in $folder" >&2
    exit 1
  fi
done

for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz: $tool is missing; run tools/install-deps.sh test" >&2
    exit 1
  fi
done

echo "Building the fuzz targets with clang in $build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMBO_BUILD_TESTS=OFF \
  -DPLIMBO_BUILD_FUZZERS=ON -DPLIMBO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j "${PLIMBO_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}" --target fuzz_picture fuzz_sound >/dev/null

# A hang is an input that takes longer than this; a flood of memory, one
# that takes more than these. Start-up itself stays far below all three
# (docs/hostile-files.md); the sanitizers add their own overhead.
limits=(-timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=600)

# The game's own files seed each target as shipped, beside the small files
# of other kinds in fuzz/corpus.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/picture" "$seeds/sound"
cp "$root"/assets/*.png "$seeds/picture/"
cp "$root"/assets/*.wav "$seeds/sound/"

# libFuzzer leaves on a finding through _Exit, which runs no clean-up, so
# the targets' scratch file must never have had a name: a run whose one
# input is a finding (a file of 2 MB, read into more than the 1 MB allowed
# here), with /tmp and /dev/shm fresh in a mount namespace of its own, must
# leave both empty. The build folder is bound at /mnt first, since a clone
# may itself lie under /tmp.
if [ "$(id -u)" = 0 ] && [ -d /mnt ] && unshare --mount sh -c 'mount -t tmpfs none /tmp' 2>/dev/null; then
  head -c 2000000 /dev/zero >"$build/finding-input"
  for target in "${targets[@]}"; do
    # shellcheck disable=SC2016 # $1 and $2 are the inner shell's
    left=$(unshare --mount sh -c 'mount --make-rprivate / && mount --bind "$1" /mnt &&
             mount -t tmpfs none /tmp && mount -t tmpfs none /dev/shm &&
             { "/mnt/fuzz/fuzz_$2" -malloc_limit_mb=1 -runs=1 /mnt/finding-input >/tmp/log 2>&1; echo "status $?";
               grep -c "out-of-memory (malloc" /tmp/log; rm /tmp/log; ls -A /tmp /dev/shm; }' \
           sh "$build" "$target")
    if [ "$(printf '%s\n' "$left" | sed -n 2p)" != 1 ] || [ "$(printf '%s\n' "$left" | head -n 1)" = "status 0" ]; then
      echo "fuzz: the deliberate finding of fuzz_$target did not happen: $left" >&2
      exit 1
    fi
    # shellcheck disable=SC2143 # grep -q would end the pipe early, which pipefail counts as failing
    if [ -n "$(printf '%s\n' "$left" | sed -n '3,$p' | grep -v -e '^/tmp:$' -e '^/dev/shm:$' -e '^$')" ]; then
      echo "fuzz: a run of fuzz_$target that found something left scratch files behind:" >&2
      printf '%s\n' "$left" >&2
      exit 1
    fi
  done
  echo "A run that ends on a finding leaves no scratch file behind (both targets)"
else
  echo "Not checked (needs root and mount namespaces): that a run ending on a finding leaves no scratch file behind"
fi

stored=()
while IFS= read -r -d '' file; do
  stored+=("$file")
done < <(find "$seeds" "$root/fuzz/corpus" "$root/fuzz/regressions" "$root/tests/app/files/hostile" -type f \
           ! -name 'README*' -print0 | sort -z)
for target in "${targets[@]}"; do
  echo "Replaying ${#stored[@]} stored cases through fuzz_$target"
  if ! "$build/fuzz/fuzz_$target" "${limits[@]}" "${stored[@]}" >"$build/replay-$target.log" 2>&1; then
    tail -n 40 "$build/replay-$target.log" >&2
    echo "fuzz: a stored case fails in fuzz_$target (log: $build/replay-$target.log)" >&2
    exit 1
  fi
done
[ "$seconds" != --replay ] || exit 0

findings="$build/findings"
mkdir -p "$findings"
# Earlier runs' findings stay until they are moved; only this run's count.
marker="$build/findings-since"
touch "$marker"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "Fuzzing fuzz_$target for $((seconds / 2)) s (corpus: $corpus)"
  log="$build/fuzz-$target.log"
  if ! "$build/fuzz/fuzz_$target" "${limits[@]}" -max_total_time=$((seconds / 2)) -print_final_stats=1 \
         -artifact_prefix="$findings/$target-" "$corpus" "$seeds/$target" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    status=1
    grep -E "ERROR|SUMMARY|Test unit written" "$log" >&2 || tail -n 40 "$log" >&2
    echo "fuzz: fuzz_$target found a fault; once it is fixed, move its file from $findings to fuzz/regressions" >&2
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9A-Za-z]+' || true)
  echo "  fuzz_$target: ${executions:-?} executions, ${coverage:-no coverage line}, peak RSS" \
       "$(sed -n 's/^stat::peak_rss_mb: *//p' "$log") MB"
  echo "  inputs past the check: $(sed -n 's/^stat::inputs_past_the_check: *//p' "$log")," \
       "of them decoded: $(sed -n 's/^stat::inputs_decoded: *//p' "$log")"
done
found=$(find "$findings" -type f -newer "$marker" | wc -l)
echo "Findings of this run: $found (kept in $findings)"
exit "$status"
