#!/usr/bin/env bash
# Where the build and release scripts take SOURCE_DATE_EPOCH from
# (tools/lib/source-date.sh), in small trees made here: a git checkout, a
# tree unpacked from its git archive, the same unpacked inside another
# project's checkout, and trees that give no date.
#
# Usage: tests/build-tools/source_date_test.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v git >/dev/null || fail "git is missing (tools/install-deps.sh git)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GIT_CONFIG_NOSYSTEM=1 HOME="$work/home"
mkdir -p "$HOME"
git config --global user.name test
git config --global user.email test@example.org
unset SOURCE_DATE_EPOCH

# A project with the date's helper, its stamp file and the attributes that
# fill it in, committed at a known time.
checkout="$work/checkout"
mkdir -p "$checkout/tools/lib"
cp "$root/tools/lib/source-date.sh" "$root/tools/lib/archive-stamp" "$checkout/tools/lib/"
cp "$root/.gitattributes" "$checkout/"
git -C "$checkout" init -q
git -C "$checkout" add -A
GIT_COMMITTER_DATE=@1600000000 git -C "$checkout" commit -q -m first
commit=$(git -C "$checkout" rev-parse HEAD)
mkdir -p "$work/unpacked"
git -C "$checkout" archive --prefix=tree/ HEAD | tar -x -C "$work/unpacked"
archived="$work/unpacked/tree"

# Another project's checkout, committed at another time, with the archive
# unpacked inside it.
outer="$work/outer"
mkdir -p "$outer"
git -C "$outer" init -q
GIT_COMMITTER_DATE=@1700000000 git -C "$outer" commit -q --allow-empty -m other
cp -a "$archived" "$outer/nested"

# A copy of the checkout's files without .git: its stamp is git's placeholder.
bare="$work/bare"
cp -a "$checkout" "$bare"
rm -rf "$bare/.git"

# A PATH without git, for the machines that have none.
mkdir -p "$work/no-git"
for tool in bash sh cat date dirname; do ln -s "$(command -v "$tool")" "$work/no-git/$tool"; done

# date_of TREE [ENV...]: "SOURCE_DATE_EPOCH | origin" as the helper sets
# them in TREE, or "error: MESSAGE".
date_of() {
  local tree=$1
  shift
  env "$@" bash -c '
    root=$1
    fail() { echo "error: $*"; exit 0; }
    source "$root/tools/lib/source-date.sh"
    source_date_epoch
    echo "$SOURCE_DATE_EPOCH | $source_origin | exported: $(bash -c "echo \$SOURCE_DATE_EPOCH")"
  ' date_of "$tree"
}

short=${commit:0:7}
# name | tree | environment | what it must say (a glob)
cases=(
  "a checkout is dated by its last commit|$checkout|-|1600000000 | commit $short | exported: 1600000000"
  "the caller's time comes before the commit's|$checkout|SOURCE_DATE_EPOCH=1234|1234 | commit $short | exported: 1234"
  "an unpacked archive is dated by its stamp, without git|$archived|PATH=$work/no-git|1600000000 | the source archive of commit $short | exported: 1600000000"
  "the caller's time comes before the stamp's|$archived|SOURCE_DATE_EPOCH=99|99 | the source archive of commit $short | exported: 99"
  "an archive inside another checkout is dated by its own stamp|$outer/nested|-|1600000000 | the source archive of commit $short | exported: 1600000000"
  "a checkout without git to read it says so|$checkout|PATH=$work/no-git|error: SOURCE_DATE_EPOCH is unset, and * is a git checkout but git is missing*"
  "a tree without commit or stamp names the three ways to a date|$bare|-|error: SOURCE_DATE_EPOCH is unset, * is no git checkout, and *archive-stamp holds no date from git archive*"
  "a time that is not a number is refused|$checkout|SOURCE_DATE_EPOCH=yesterday|error: SOURCE_DATE_EPOCH is 'yesterday', not a number*"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name tree environment expected <<<"$entry"
  echo "== $name"
  [ "$environment" = - ] && environment=()
  said=$(date_of "$tree" ${environment[@]+"${environment[@]}"})
  # shellcheck disable=SC2053 # the expectation is a glob
  [[ "$said" == $expected ]] || fail "$name: the helper said '$said', expected '$expected'"
done
echo "PASS"
