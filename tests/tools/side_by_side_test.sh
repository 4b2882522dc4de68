#!/usr/bin/env bash
# The runner of a tool's tests side by side (tools/lib/side-by-side.sh) on
# small tests of its own: a failed test fails the run and is named, with
# every test's log shown; a run whose tests all pass returns 0; and a
# script ended (TERM, Ctrl-C's INT) while its tests run ends them and what
# they started, rather than leave them running.
# Usage: side_by_side_test.sh
set -uo pipefail

lib="$(cd "$(dirname "$0")/../.." && pwd)/tools/lib/side-by-side.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=SCRIPTDIR/checks.sh
source "$(dirname "$0")/checks.sh"

# run_script NAME ENTRY...: a script that sources the runner and runs the
# entries, in $work/NAME, started in the background; $script_pid is its id.
run_script() {
  local name=$1
  shift
  local dir="$work/$name"
  mkdir -p "$dir"
  {
    echo "set -euo pipefail"
    echo "cd '$dir'"
    echo "source '$lib'"
    # A shell function as a test, as tools/test-debian13.sh has one.
    # shellcheck disable=SC2016 # the script's own shell expands them
    echo 'says() { echo "$1"; [ "$2" = ok ]; }'
    # A test that starts a child which outlives the test's own shell
    # unless its process group is ended.
    echo 'starts_a_child() { (exec sleep 1000) & echo $! >child.pid; wait; }'
    printf 'run_side_by_side %q %q' "$dir/logs" "Small tests"
    printf ' %q' "$@"
    echo
  } >"$dir/script.sh"
  # In a process group of its own, as a command typed at a terminal is:
  # a background job's INT would be ignored otherwise.
  set -m
  bash "$dir/script.sh" >"$dir/out" 2>&1 &
  script_pid=$!
  set +m
}
# Sets $status to the script's exit status, once it has ended.
wait_for_script() { status=0; wait "$script_pid" || status=$?; }

echo "== one test fails beside one that passes"
run_script mixed "good says fine ok" "bad says broken no"
wait_for_script
out="$work/mixed/out"
check "the run fails (it exited $status)" [ "$status" -ne 0 ]
check "the passing test is reported passed, with its log" has "$out" "^--- good: passed"
check "the failing test is reported FAILED" has "$out" "^--- bad: FAILED"
check "the failing test's log is shown" has "$out" "^    broken$"
check "the count says one of two" has "$out" "^Small tests: 1 of 2 passed in [0-9]+s$"
check "the failed one is named" has "$out" "^failed: bad$"

echo "== every test passes"
run_script passing "first says one ok" "second bash -c true"
wait_for_script
check "the run exits 0 (it exited $status)" [ "$status" -eq 0 ]
check "the count says two of two" has "$work/passing/out" "^Small tests: 2 of 2 passed"

for signal in TERM INT; do
  echo "== the script ended with $signal while a test runs"
  run_script "ended-$signal" "stuck starts_a_child"
  check "the test started its child" eventually test -s "$work/ended-$signal/child.pid"
  child=$(cat "$work/ended-$signal/child.pid" 2>/dev/null)
  # TERM to the script alone, as a time limit sends it; INT to its whole
  # group, as Ctrl-C does.
  if [ "$signal" = TERM ]; then
    kill -TERM "$script_pid"
  else
    kill -INT -- "-$script_pid"
  fi
  wait_for_script
  check "the script does not exit 0" [ "$status" -ne 0 ]
  check "the test's child is ended with it" eventually gone "$child"
  gone "$child" || kill "$child" 2>/dev/null
done

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed; the scripts' output is below" >&2
  for out in "$work"/*/out; do echo "--- $out" >&2; cat "$out" >&2; done
  exit 1
fi
echo "PASS"
