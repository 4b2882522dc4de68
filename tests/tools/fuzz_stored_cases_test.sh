#!/usr/bin/env bash
# tools/fuzz.sh --replay refuses, naming the folder, when a folder of
# stored cases is missing or holds none, before it builds anything: a
# replay of fewer cases than are kept must not pass. Each case is a copy
# of fuzz.sh in a small tree of its own that lacks one folder's cases.
# Usage: fuzz_stored_cases_test.sh
set -uo pipefail

fuzz="$(cd "$(dirname "$0")/../.." && pwd)/tools/fuzz.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=SCRIPTDIR/checks.sh
source "$(dirname "$0")/checks.sh"

# stored_tree DIR: tools/fuzz.sh with one stored case in each folder
stored_tree() {
  mkdir -p "$1/tools" "$1/assets" "$1/fuzz/corpus/picture" "$1/fuzz/corpus/sound" \
           "$1/fuzz/regressions" "$1/tests/app/files/hostile"
  cp "$fuzz" "$1/tools/"
  echo seed >"$1/assets/a.png"
  echo seed >"$1/assets/a.wav"
  echo case >"$1/fuzz/corpus/picture/a.png"
  echo case >"$1/fuzz/corpus/sound/a.wav"
  echo "# Fuzz findings" >"$1/fuzz/regressions/README.md"
  echo case >"$1/tests/app/files/hostile/a.png"
  echo "# Samples" >"$1/tests/app/files/hostile/README.md"
}

# name | what is taken away | the folder the refusal names
cases=(
  "no-regressions-folder|rm -r fuzz/regressions|fuzz/regressions"
  "no-sound-corpus|rm -r fuzz/corpus/sound|fuzz/corpus/sound"
  "empty-picture-corpus|rm fuzz/corpus/picture/a.png|fuzz/corpus/picture"
  "hostile-samples-only-readme|rm tests/app/files/hostile/a.png|tests/app/files/hostile"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name removal folder <<<"$entry"
  echo "== $name"
  dir="$work/$name"
  stored_tree "$dir"
  (cd "$dir" && $removal)
  status=0
  PLIMBO_FUZZ_BUILD="$dir/build" bash "$dir/tools/fuzz.sh" --replay >"$dir/out" 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "$name: fuzz.sh --replay exited $status, not 1"
  grep -q "^fuzz: .*$dir/$folder" "$dir/out" || fail "$name: the refusal does not name $folder"
  [ ! -e "$dir/build" ] || fail "$name: it went on to build in $dir/build"
done

if [ "$failures" -gt 0 ]; then
  for out in "$work"/*/out; do echo "--- $out" >&2; cat "$out" >&2; done
  exit 1
fi
echo "PASS"
