#!/usr/bin/env bash
# What a release ships is what this run built, and nothing it publishes
# into is deleted, shown without building:
#   - tools/lib/release-outputs.sh, as tools/release.sh copies the builds'
#     files into dist/: a file made after the run's start is copied; one
#     left by an earlier build (a failed build's folder) or one missing is
#     refused, naming it, and nothing is copied;
#   - tools/build-windows.sh, tools/build-web.sh and
#     tools/build-linux-portable.sh remove what they make before they
#     build: each, run in a scratch copy of the scripts where installing
#     its packages fails, leaves none of its earlier outputs;
#   - tools/release.sh refuses PLIMBO_APT_PREVIOUS inside the dist/ it
#     empties, or around it, or without a key, as the first thing it
#     does: in a scratch copy, before it installs anything, with dist/
#     as it was; an earlier repository elsewhere gets past that check.
# Usage: release_outputs_test.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check_failed() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $*"; }

# The scripts in a tree of their own, where tools/install-deps.sh marks
# that it was reached and fails: a script gets no further than asking for
# its packages.
tree="$work/tree"
mkdir -p "$tree"
cp -R "$root/tools" "$root/CMakeLists.txt" "$tree/"
cat >"$tree/tools/install-deps.sh" <<'EOF'
#!/bin/sh
: >"$(dirname "$0")/../install-deps-reached"
exit 1
EOF
version=$(sed -n 's/^project(plimbo VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
export SOURCE_DATE_EPOCH=1700000000

now=$(date +%s)
# ship CASE FILE...: ship_built_files into $work/CASE/dist against a run
# started a minute ago; its output and status in $work/CASE.
ship() {
  local case="$work/$1"
  shift
  mkdir -p "$case/dist"
  touch -d "@$((now - 60))" "$case/started"
  status=0
  (
    fail() { echo "release: $*" >&2; exit 1; }
    source "$root/tools/lib/release-outputs.sh"
    ship_built_files "$case/started" "$case/dist" "$@"
  ) >"$case.log" 2>&1 || status=$?
}
mkdir -p "$work/build"
echo "this run's zip" >"$work/build/fresh.zip"
echo "an earlier run's zip" >"$work/build/stale.zip"
touch -d "@$((now - 120))" "$work/build/stale.zip"

step "a file made in this run goes into dist/"
ship fresh "$work/build/fresh.zip"
[ "$status" -eq 0 ] || check_failed "the file made in this run was refused: $(cat "$work/fresh.log")"
cmp -s "$work/build/fresh.zip" "$work/fresh/dist/fresh.zip" || check_failed "dist/ lacks the file made in this run"

# The files shipped (in $work/build, which may have spaces in its path),
# and what the refusal must say.
refusals=(
  "stale|$work/build/stale.zip was not made in this run|fresh.zip stale.zip"
  "missing|$work/build/missing.zip was not made: its build did not run to its end|fresh.zip missing.zip"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r name said files <<<"$refusal"
  step "refused, $name: '$said', and nothing goes into dist/"
  read -ra files <<<"$files"
  ship "$name" "${files[@]/#/$work/build/}"
  [ "$status" -ne 0 ] || check_failed "$name: shipped"
  grep -qF -- "$said" "$work/$name.log" || check_failed "$name: the refusal does not say '$said': $(cat "$work/$name.log")"
  [ -z "$(ls -A "$work/$name/dist")" ] || check_failed "$name: dist/ holds $(ls "$work/$name/dist")"
done

# The script, and the outputs an earlier build of it left.
builds=(
  "build-windows.sh|build/windows/plimbo-$version-win64.zip build/windows/release/plimbo-$version-win64/plimbo.exe"
  "build-web.sh|build/web/plimbo-$version-web.zip build/web/index.html"
  "build-linux-portable.sh|build/linux-portable/plimbo-$version-linux-x86_64.tar.gz build/linux-portable/plimbo-$version-linux-arm64.tar.gz build/linux-portable/arm64/stage/plimbo-$version/plimbo"
)
for build in "${builds[@]}"; do
  IFS='|' read -r script outputs <<<"$build"
  read -ra outputs <<<"$outputs"
  step "tools/$script, stopped before it builds, leaves none of its earlier outputs"
  for output in "${outputs[@]}"; do
    mkdir -p "$(dirname "$tree/$output")"
    echo "an earlier build's" >"$tree/$output"
  done
  status=0
  (cd "$tree" && "tools/$script") >"$work/$script.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || check_failed "tools/$script went on although installing its packages failed: $(cat "$work/$script.log")"
  for output in "${outputs[@]}"; do
    [ ! -e "$tree/$output" ] || check_failed "tools/$script left the earlier $output"
  done
done

# A dist/ as a release left it, with its apt repository.
make_dist() {
  rm -rf "$tree/dist" "$tree/install-deps-reached"
  mkdir -p "$tree/dist/apt/pool/main/p/plimbo" "$tree/dist/apt/dists/stable"
  echo deb >"$tree/dist/apt/pool/main/p/plimbo/plimbo_1.0.0_amd64.deb"
  echo signed >"$tree/dist/apt/dists/stable/InRelease"
  echo sums >"$tree/dist/SHA256SUMS"
  rm -rf "$work/dist.before"
  cp -a "$tree/dist" "$work/dist.before"
}
mkdir -p "$work/published/pool"
ln -s dist/apt "$tree/linked-apt"
# PLIMBO_APT_PREVIOUS (relative ones from the tree), PLIMBO_SIGNING_KEY,
# and what release.sh must say; "" where it gets past the check to the
# packages.
previous_cases=(
  "dist/apt|KEY|is inside $tree/dist"
  "$tree/dist/apt|KEY|is inside $tree/dist"
  "$tree/dist|KEY|is inside $tree/dist"
  "linked-apt|KEY|is inside $tree/dist"
  "$tree|KEY|holds $tree/dist"
  "$work/published|-|is set without PLIMBO_SIGNING_KEY"
  "$work/published|KEY|"
)
for previous_case in "${previous_cases[@]}"; do
  IFS='|' read -r previous key said <<<"$previous_case"
  make_dist
  key_setting=(-u PLIMBO_SIGNING_KEY)
  [ "$key" = - ] || key_setting=(PLIMBO_SIGNING_KEY=0123456789ABCDEF0123456789ABCDEF01234567)
  status=0
  (cd "$tree" && env "${key_setting[@]}" PLIMBO_APT_PREVIOUS="$previous" tools/release.sh) >"$work/release.log" 2>&1 || status=$?
  if [ -n "$said" ]; then
    step "tools/release.sh with PLIMBO_APT_PREVIOUS=$previous (key: $key): refused at once, '$said'"
    [ "$status" -ne 0 ] || check_failed "PLIMBO_APT_PREVIOUS=$previous: tools/release.sh went on"
    grep -qF -- "$said" "$work/release.log" || check_failed "PLIMBO_APT_PREVIOUS=$previous: it does not say '$said': $(cat "$work/release.log")"
    [ ! -e "$tree/install-deps-reached" ] || check_failed "PLIMBO_APT_PREVIOUS=$previous: it went on to install packages before refusing"
  else
    step "tools/release.sh with PLIMBO_APT_PREVIOUS=$previous (key: $key): past the check, on to its packages"
    [ -e "$tree/install-deps-reached" ] || check_failed "PLIMBO_APT_PREVIOUS=$previous: refused: $(cat "$work/release.log")"
  fi
  diff -r --no-dereference "$work/dist.before" "$tree/dist" >&2 || check_failed "PLIMBO_APT_PREVIOUS=$previous: dist/ changed (above)"
done

if [ "$failures" -gt 0 ]; then
  echo "FAILED: $failures check(s)"
  exit 1
fi
echo "PASS"
