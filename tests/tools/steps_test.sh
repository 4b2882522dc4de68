#!/usr/bin/env bash
# The test command's step runner (tools/lib/steps.sh) on small steps of its
# own: a failed step is named with its log in the table and fails the run,
# the steps beside it still run, a step that needs it does not, steps that
# can run together do, each gets its share of the cores, a step that never
# ends is stopped at the time limit with what it ran, and a run whose steps
# all pass exits 0.
# Usage: steps_test.sh
set -uo pipefail

steps_lib="$(cd "$(dirname "$0")/../.." && pwd)/tools/lib/steps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=SCRIPTDIR/checks.sh
source "$(dirname "$0")/checks.sh"

# run_case NAME DEFINITIONS: runs run_steps in a shell of its own with the
# given step definitions, in $work/NAME (the steps' root; logs in its
# logs/), and keeps its output and exit status there.
run_case() {
  local name=$1 definitions=$2
  local dir="$work/$name"
  mkdir -p "$dir"
  (
    cd "$dir" || exit 99
    # shellcheck disable=SC2034 # the runner's settings, read by steps.sh
    {
      root=$dir
      steps_log_dir="$dir/logs"
      steps_cores=8
      steps_time_limit=${time_limit:-2700}
    }
    # shellcheck source=SCRIPTDIR/../../tools/lib/steps.sh
    source "$steps_lib"
    # A state, not a time: waits up to a minute for FILE to exist.
    # shellcheck disable=SC2317 # called by the steps' definitions, through eval
    await() { for _ in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.1; done; return 1; }
    eval "$definitions"
    run_steps
  ) >"$dir/out" 2>&1
  echo $? >"$dir/status"
}
status_of() { cat "$work/$1/status"; }

echo "== one step fails: the run goes on and the table names it"
run_case failing '
step first - 1 touch first.ran
step broken - 1 bash -c "echo the broken step says boom; exit 3"
step after-first first 1 bash -c "[ -e first.ran ] && touch after-first.ran"
step after-broken broken 1 touch after-broken.ran
step beside - 1 touch beside.ran
'
out="$work/failing/out"
log="$work/failing/logs/broken.log"
check "the run exits 1 (it exited $(status_of failing))" [ "$(status_of failing)" -eq 1 ]
check "the table names the failed step and its log" has "$out" "^broken +FAIL .* $log\$"
check "the summary names the failed step and its log" has "$out" "^FAILED: broken \(logs: $log ?\)"
check "the failed step's log holds its output" has "$log" "the broken step says boom"
check "the end of the failed step's log is printed" has "$out" "^the broken step says boom"
check "the failed step's status is shown" has "$out" "end broken: FAIL after .*\(status 3\)"
for ran in first after-first beside; do
  check "step $ran ran beside the failed one" [ -e "$work/failing/$ran.ran" ]
  check "the table shows $ran passed" has "$out" "^$ran +PASS "
done
check "the step that needs the failed one did not run" [ ! -e "$work/failing/after-broken.ran" ]
check "the table says why it did not run" has "$out" "^after-broken +NOT RUN .*needs broken"

echo "== every step passes"
run_case passing '
step one - 1 true
step two one 1 true
'
check "the run exits 0 (it exited $(status_of passing))" [ "$(status_of passing)" -eq 0 ]
check "the run says all passed" has "$work/passing/out" "^All steps passed \(2\)$"

echo "== steps that need nothing of each other run side by side; a step waits for its needs"
# Each of the two waits for the other's mark: run one after the other, the
# first to start would wait in vain.
run_case side-by-side '
go_left() { touch left.started; await right.started; }
go_right() { touch right.started; await left.started; }
step left - 1 go_left
step right - 1 go_right
step last left,right 1 bash -c "[ -e left.started ] && [ -e right.started ]"
'
check "the run exits 0 (it exited $(status_of side-by-side); $(tail -n 3 "$work/side-by-side/out" | tr '\n' ' '))" \
  [ "$(status_of side-by-side)" -eq 0 ]

echo "== each step gets its share of the cores, as PLIMBO_JOBS"
# shellcheck disable=SC2016 # PLIMBO_JOBS is the step's own, expanded when it runs
run_case shares '
step small - 1 bash -c "echo \$PLIMBO_JOBS >small.jobs"
step large - 3 bash -c "echo \$PLIMBO_JOBS >large.jobs"
step alone small,large 1 bash -c "echo \$PLIMBO_JOBS >alone.jobs"
'
for expected in "small 2" "large 6" "alone 8"; do
  read -r name jobs <<<"$expected"
  check "step $name got $jobs of 8 cores (it got $(cat "$work/shares/$name.jobs" 2>/dev/null))" \
    [ "$(cat "$work/shares/$name.jobs" 2>/dev/null)" = "$jobs" ]
done

echo "== a step that is a function stops at its first failing command"
run_case function-step '
stops_early() { false; touch went-on; }
step early - 1 stops_early
'
check "the run exits 1" [ "$(status_of function-step)" -eq 1 ]
check "the function stopped at false" [ ! -e "$work/function-step/went-on" ]

echo "== a step that never ends is stopped at the time limit, with what it ran"
# The stuck step's child ignores TERM, as a hung browser may: KILL ends it.
time_limit=2 run_case stuck '
never_ends() { bash -c "trap \"\" TERM; echo \$\$ >child.pid; exec sleep 1000" & wait; }
step stuck - 1 never_ends
step after-stuck stuck 1 touch after-stuck.ran
step quick - 1 touch quick.ran
'
out="$work/stuck/out"
log="$work/stuck/logs/stuck.log"
check "the run exits 1 (it exited $(status_of stuck))" [ "$(status_of stuck)" -eq 1 ]
check "the end line says it was stopped at the limit" has "$out" "end stuck: FAIL after .*timed out at the limit of 0m02s"
check "its log lists what it was running" has "$log" "^[0-9]+ sleep 1000 ?\$"
check "the report shows that list" has "$out" "^[0-9]+ sleep 1000 ?\$"
child=$(cat "$work/stuck/child.pid" 2>/dev/null)
check "the child that ignored TERM is gone" gone "$child"
check "the step beside it passed" has "$out" "^quick +PASS "
check "the step that needs it did not run" [ ! -e "$work/stuck/after-stuck.ran" ]

echo "== a step that needs no such step is refused before anything runs"
run_case unknown-need '
step lonely nobody 1 touch lonely.ran
'
check "the run exits 2" [ "$(status_of unknown-need)" -eq 2 ]
check "it names the missing step" has "$work/unknown-need/out" "needs nobody, which is no step"
check "nothing ran" [ ! -e "$work/unknown-need/lonely.ran" ]

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed; the runs' output is below" >&2
  for out in "$work"/*/out; do echo "--- $out" >&2; cat "$out" >&2; done
  exit 1
fi
echo "PASS"
