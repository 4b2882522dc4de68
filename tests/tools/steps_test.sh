#!/usr/bin/env bash
# The test command's step runner (tools/lib/steps.sh) on small steps of its
# own: a failed step is named with the end of its log and fails the run, the
# steps beside it still run, the steps that need it, however far down, do
# not; steps that can run together do, each gets its share of the cores; a
# step that is a function sees its script's variables and functions and
# stops at its first failing command however run_steps is called; a step
# that never ends is stopped at the time limit with all it started, and its
# log keeps the runner's note; TERM or INT to the runner ends every step, a
# run of its own inside a step included; a step whose wrapper dies fails;
# needs that go round in a circle or name no step, and a run of no steps,
# are refused before anything runs; a step that does not run leaves no log
# of an earlier run; a run whose steps all pass exits 0.
# Usage: steps_test.sh [STEPS_SH] (default: the clone's tools/lib/steps.sh)
# shellcheck disable=SC2016 # the steps' definitions are expanded by the runner's shell
set -uo pipefail

steps_lib=${1:-"$(cd "$(dirname "$0")/../.." && pwd)/tools/lib/steps.sh"}
work=$(mktemp -d)
# shellcheck source=SCRIPTDIR/checks.sh
source "$(dirname "$0")/checks.sh"

# A failed check may leave a step's processes behind: those that still run
# in a case's folder end with the test.
end_leftovers() {
  local file pid
  for file in "$work"/*/*.pid; do
    [ -f "$file" ] || continue
    pid=$(cat "$file")
    if ! gone "$pid" && [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == "$work"/* ]]; then
      kill -KILL "$pid" 2>/dev/null
    fi
  done
  rm -rf "$work"
}
trap end_leftovers EXIT

# lacks FILE PATTERN: no line of FILE matches the extended regular expression
lacks() { ! has "$@"; }
# written FILE...: each file is there and holds something
written() {
  local file
  for file; do [ -s "$file" ] || return 1; done
}

# run_case NAME DEFINITIONS: runs run_steps in a shell of its own with the
# given step definitions, in $work/NAME (the steps' root; logs in its
# logs/), and keeps its output and exit status there, and the shell's
# process id in runner.pid. The settings time_limit and tail_lines, and
# call, the command that calls run_steps, may be given in the environment.
run_case() {
  local name=$1 definitions=$2
  local dir="$work/$name"
  mkdir -p "$dir"
  (
    cd "$dir" || exit 99
    echo "$BASHPID" >runner.pid
    # shellcheck disable=SC2034 # the runner's settings, read by steps.sh
    {
      root=$dir
      steps_log_dir="$dir/logs"
      steps_cores=8
      steps_time_limit=${time_limit:-2700}
      steps_tail_lines=${tail_lines:-60}
    }
    # shellcheck source=SCRIPTDIR/../../tools/lib/steps.sh
    source "$steps_lib"
    # A state, not a time: waits up to a minute for FILE to exist.
    # shellcheck disable=SC2317 # called by the steps' definitions, through eval
    await() { for _ in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.1; done; return 1; }
    eval "$definitions"
    eval "${call:-run_steps}"
  ) >"$dir/out" 2>&1
  echo $? >"$dir/status"
}
status_of() { cat "$work/$1/status"; }
# start_case NAME DEFINITIONS: run_case in the background, until end_case.
start_case() {
  run_case "$@" &
  case_pid=$!
}
end_case() {
  if ! eventually gone "$case_pid"; then
    fail "the run $1 did not end"
    kill -KILL "$(cat "$work/$1/runner.pid")"
  fi
  wait "$case_pid"
}

echo "== one step fails: the run goes on, the table names it, and what needs it, however far down, does not run"
tail_lines=3 run_case failing '
step first - 1 touch first.ran
step broken - 1 bash -c "seq -f \"early line %g\" 5; echo the broken step says boom; exit 3"
step after-first first 1 bash -c "[ -e first.ran ] && touch after-first.ran"
step after-broken broken 1 touch after-broken.ran
step after-after-broken after-broken 1 touch after-after-broken.ran
step beside - 1 touch beside.ran
'
out="$work/failing/out"
log="$work/failing/logs/broken.log"
check "the run exits 1 (it exited $(status_of failing))" [ "$(status_of failing)" -eq 1 ]
check "the table names the failed step and its log" has "$out" "^broken +FAIL .* $log\$"
check "the summary names the failed step and its log" has "$out" "^FAILED: broken \(logs: $log ?\)"
check "the failed step's log holds its output" has "$log" "the broken step says boom"
check "the end of the failed step's log is printed" has "$out" "^the broken step says boom"
check "only the end: the first of its lines is not" lacks "$out" "^early line 1$"
check "the failed step's status is shown" has "$out" "end broken: FAIL after .*\(status 3\)"
for ran in first after-first beside; do
  check "step $ran ran beside the failed one" [ -e "$work/failing/$ran.ran" ]
  check "the table shows $ran passed" has "$out" "^$ran +PASS "
done
for blocked in "after-broken broken" "after-after-broken after-broken"; do
  read -r name need <<<"$blocked"
  check "$name did not run" [ ! -e "$work/failing/$name.ran" ]
  check "the runner says at once that $name does not run" has "$out" "\] $name does not run: it needs $need, and not all passed$"
  check "the table says why $name did not run" has "$out" "^$name +NOT RUN .*needs $need"
done
check "the summary names the steps that did not run" has "$out" "^NOT RUN: after-broken after-after-broken$"

echo "== a step that does not run has no log, not even the last run's"
run_case stale-log '
step first - 1 true
step after first 1 true
'
check "the first run wrote the log of the step after" [ -e "$work/stale-log/logs/after.log" ]
run_case stale-log '
step first - 1 false
step after first 1 true
'
check "the second run, where that step does not run, left no log of it" [ ! -e "$work/stale-log/logs/after.log" ]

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

echo "== each step gets its share of the 8 cores, as PLIMBO_JOBS, rounded to the nearest, at least 1"
# NAME|SHARES|JOBS: the steps start together; a last one, alone, gets all 8.
for row in "quarters|1 3|2 6" "fifths|1 2 2|2 3 3" "halves|3 13|2 7" "at-least-one|1 20|1 8"; do
  IFS='|' read -r name shares expected <<<"$row"
  definitions="" index=0 needs=""
  for share in $shares; do
    index=$((index + 1))
    definitions+="step s$index - $share bash -c 'echo \$PLIMBO_JOBS >s$index.jobs'"$'\n'
    needs+=${needs:+,}s$index
  done
  definitions+="step alone $needs 1 bash -c 'echo \$PLIMBO_JOBS >alone.jobs'"
  run_case "shares-$name" "$definitions"
  index=0
  for jobs in $expected; do
    index=$((index + 1))
    got=$(cat "$work/shares-$name/s$index.jobs" 2>/dev/null)
    check "$name: step s$index got $jobs of 8 cores (it got $got)" [ "$got" = "$jobs" ]
  done
  got=$(cat "$work/shares-$name/alone.jobs" 2>/dev/null)
  check "$name: the step alone got all 8 (it got $got)" [ "$got" = 8 ]
done

echo "== a step that is a function sees its script's variables and functions, and stops at its first failing command, however run_steps is called"
# NAME|CALL: the forms tools/test.sh, tools/release.sh and tools/test-web.sh
# use, and an if.
for row in "plain|run_steps" \
           "or-fail|run_steps || fail 'a step failed'" \
           "or-status|status=0; run_steps || status=\$?; exit \"\$status\"" \
           "if|if run_steps; then exit 0; else exit 1; fi"; do
  IFS='|' read -r name form <<<"$row"
  call=$form run_case "errexit-$name" '
fail() { echo "caller: $*"; exit 1; }
readonly greeting=hello
sizes=(1 "$(printf "two \"lines\"\nof it")")
declare -A colour=([ball]=red)
say() { echo "$greeting ${sizes[1]} ${colour[ball]}" >said; }
stops_early() { say; false; touch went-on; }
step early - 1 stops_early
'
  check "$name: the run exits 1 (it exited $(status_of "errexit-$name"))" [ "$(status_of "errexit-$name")" -eq 1 ]
  check "$name: the table shows the step failed" has "$work/errexit-$name/out" "^early +FAIL "
  check "$name: the function stopped at false" [ ! -e "$work/errexit-$name/went-on" ]
  check "$name: it saw the script's read-only variable, array (quotes, a newline), associative array and function" \
    [ "$(cat "$work/errexit-$name/said" 2>/dev/null)" = "$(printf 'hello two "lines"\nof it red')" ]
done

echo "== a step that never ends is stopped at the time limit with all it started; the note in its log survives its last words"
# The stuck step's grandchild ignores TERM, as a hung browser may: KILL
# ends it. It has cleared its environment, as a command in a Debian root
# does, so it is found as what the step started, not by the step's mark.
# The other prints forty lines as TERM ends it.
time_limit=3 run_case stuck '
never_ends() { ( ( trap "" TERM; echo $BASHPID >deep.pid; exec env -i sleep 1000 ) & wait ) & wait; }
says_farewell() { trap "seq -f \"farewell line %g\" 40; exit 1" TERM; sleep 1000 & wait; }
step stuck - 1 never_ends
step farewell - 1 says_farewell
step after-stuck stuck 1 touch after-stuck.ran
step quick - 1 touch quick.ran
'
out="$work/stuck/out"
log="$work/stuck/logs/stuck.log"
farewell_log="$work/stuck/logs/farewell.log"
check "the run exits 1 (it exited $(status_of stuck))" [ "$(status_of stuck)" -eq 1 ]
check "the end line says it was stopped at the limit" has "$out" "end stuck: FAIL after .*timed out at the limit of 0m03s"
check "its log lists what it was running" has "$log" "^[0-9]+ sleep 1000 ?\$"
check "the report shows that list" has "$out" "^[0-9]+ sleep 1000 ?\$"
check "the grandchild that ignored TERM is gone" gone "$(cat "$work/stuck/deep.pid" 2>/dev/null)"
note_line=$(grep -n "^steps: timed out at the limit of 0m03s, so stopped; what it was running:$" "$farewell_log" | cut -d: -f1)
last_words_line=$(grep -n "^farewell line 40$" "$farewell_log" | cut -d: -f1)
check "the farewell step's log has the runner's note (lines ${note_line:-none})" [ -n "$note_line" ]
check "and, after it, all the step's last words (line ${last_words_line:-none})" [ "${last_words_line:-0}" -gt "${note_line:-0}" ]
check "the step beside them passed" has "$out" "^quick +PASS "
check "the step that needs the stuck one did not run" [ ! -e "$work/stuck/after-stuck.ran" ]

echo "== TERM or INT to the runner ends every step with all it started, and the run fails"
for signal in TERM INT; do
  start_case "signal-$signal" '
holds() { ( sleep 1000 & echo $! >"$1.grandchild.pid"; wait ) & echo $BASHPID >"$1.pid"; wait; }
step one - 1 holds one
step two - 1 holds two
step later one 1 touch later.ran
'
  dir="$work/signal-$signal"
  check "$signal: both steps started" eventually written "$dir"/{one,two}{,.grandchild}.pid
  kill -s "$signal" "$(cat "$dir/runner.pid")"
  end_case "signal-$signal"
  expected=$((128 + $(kill -l "$signal")))
  check "$signal: the run exits $expected (it exited $(status_of "signal-$signal"))" [ "$(status_of "signal-$signal")" -eq "$expected" ]
  check "$signal: it says it was stopped" has "$dir/out" "^STOPPED: the runner got $signal"
  check "$signal: the step's end line says why" has "$dir/out" "end one: FAIL after .*the runner got $signal"
  for file in one.pid one.grandchild.pid two.pid two.grandchild.pid; do
    check "$signal: the process of $file is gone" gone "$(cat "$dir/$file" 2>/dev/null)"
  done
  check "$signal: the step after did not run" [ ! -e "$dir/later.ran" ]
  check "$signal: the table says so" has "$dir/out" "^later +NOT RUN "
done

echo "== TERM to a run whose step is a run of its own (as the web step is) ends both, each saying it was stopped"
# The inner run gets TERM with its wrappers and steps, all at once; its
# script's EXIT trap still runs.
mkdir -p "$work/nested"
cat >"$work/nested/inner.sh" <<EOF
set -euo pipefail
root=\$PWD steps_log_dir=\$PWD/inner-logs
source "$steps_lib"
trap "touch inner.exit-trap.ran" EXIT
holds() { sleep 1000 & echo \$! >"\$1.pid"; wait; }
step one - 1 holds one
step two - 1 holds two
run_steps
EOF
start_case nested '
step inner - 1 bash inner.sh
'
dir="$work/nested"
check "the inner steps started" eventually written "$dir"/{one,two}.pid
kill -TERM "$(cat "$dir/runner.pid")"
end_case nested
check "the run exits 143 (it exited $(status_of nested))" [ "$(status_of nested)" -eq 143 ]
check "the outer run says it was stopped" has "$dir/out" "^STOPPED: the runner got TERM"
check "so does the inner one" has "$dir/logs/inner.log" "^STOPPED: the runner got TERM"
check "the inner steps' end lines say why" has "$dir/logs/inner.log" "end one: FAIL after .*\(status [0-9]+, the runner got TERM\)$"
check "the inner script's EXIT trap ran" [ -e "$dir/inner.exit-trap.ran" ]
for file in one.pid two.pid; do
  check "the process of $file is gone" gone "$(cat "$dir/$file" 2>/dev/null)"
done

echo "== a step whose wrapper dies fails, and the run ends"
start_case dead-wrapper '
hangs() {
  local line parent
  read -r line </proc/$BASHPID/stat
  read -r _ parent _ <<<"${line##*) }"
  echo "$parent" >wrapper.pid
  echo $BASHPID >step.pid
  ( sleep 1000 & echo $! >grandchild.pid; wait ) & wait
}
step hangs - 1 hangs
step after-hangs hangs 1 touch after-hangs.ran
'
dir="$work/dead-wrapper"
check "the step started" eventually written "$dir"/{wrapper,step,grandchild}.pid
kill -KILL "$(cat "$dir/wrapper.pid")"
end_case dead-wrapper
check "the run exits 1 (it exited $(status_of dead-wrapper))" [ "$(status_of dead-wrapper)" -eq 1 ]
check "the end line says the wrapper ended" has "$dir/out" "end hangs: FAIL after .*its wrapper ended without its status"
check "the step's process is gone" gone "$(cat "$dir/step.pid" 2>/dev/null)"
check "its child's child is gone" gone "$(cat "$dir/grandchild.pid" 2>/dev/null)"
check "the step after did not run" [ ! -e "$dir/after-hangs.ran" ]

echo "== the runner knows a step's process by its id and start, so that it ends none that only took a gone one's id"
# (A process whose id names another by the time the runner looks again
# stands for one that took a gone process's id.)
reuse=$(
  # shellcheck source=/dev/null # only its two functions here
  source "$steps_lib"
  sleep 1000 >/dev/null &
  process=$(steps_process $!)
  echo "$!|$(steps_still "$process")|$(steps_still "$!:1${process#*:}")"
  kill $!
)
IFS='|' read -r pid same other <<<"$reuse"
check "a running process is known by its id and start (got '$same' for $pid)" [ "${same:-none}" = "${pid:-missing}" ]
check "an id with another start is not it (got '$other')" [ -z "$other" ]

echo "== a step's end line that comes slowly is read whole, not cut where the runner's wait ran out"
# A writer that stops half way through its line, as a loaded machine may
# stop the runner half way through reading one, for longer than a wait.
slow=$(
  # shellcheck source=/dev/null # only its reading of the events here
  source "$steps_lib"
  mkfifo "$work/slow-events"
  exec {steps_events}<>"$work/slow-events"
  { printf ':slow-step'; sleep 2; printf ' 7\n'; } >&"$steps_events" &
  for _ in $(seq 60); do
    # shellcheck disable=SC2031 # name and status are the reader's, in this subshell
    if steps_read_event 1; then echo "$name|$status"; break; fi
  done
  wait
)
check "the line is read whole (got '$slow')" [ "$slow" = "slow-step|7" ]
taken=$(
  # shellcheck source=/dev/null # only its reading of the events here
  source "$steps_lib"
  for line in ":whole 3" "hole 3" ":cut" "" ":two words 1"; do
    # shellcheck disable=SC2031 # name and status are the reader's, in this subshell
    if steps_take_event "$line"; then echo -n "[$name $status]"; else echo -n "[-]"; fi
  done
)
check "only a whole end line is taken, not one that lost its start (got '$taken')" [ "$taken" = "[whole 3][-][-][-][-]" ]

echo "== a step whose end line never reaches the runner ends with its status all the same"
# The step puts a plain file where the events pipe was, so its wrapper's
# line goes there: as a line whose start a read lost, the runner never sees
# it. (The step's mark names the run's folder.)
run_case lost-line '
step lost - 1 bash -c "run=\${PLIMBO_STEP##*<}; run=\${run%/*}; mv \"\$run/events\" \"\$run/events.away\"; : >\"\$run/events\"; exit 5"
'
check "the run exits 1 (it exited $(status_of lost-line))" [ "$(status_of lost-line)" -eq 1 ]
check "the step failed with its own status, not a dead wrapper" has "$work/lost-line/out" "end lost: FAIL after .*\(status 5\)$"

echo "== needs that go round in a circle are refused at once, named"
# NAME|DEFINITIONS|CIRCLE
for row in "three|step a c 1 touch a.ran; step b a 1 touch b.ran; step c b 1 touch c.ran; step d - 1 touch d.ran|a -> c -> b -> a" \
           "itself|step e e 1 touch e.ran; step f - 1 touch f.ran|e -> e"; do
  IFS='|' read -r name definitions circle <<<"$row"
  run_case "circle-$name" "$definitions"
  dir="$work/circle-$name"
  check "$name: the run exits 2 (it exited $(status_of "circle-$name"))" [ "$(status_of "circle-$name")" -eq 2 ]
  check "$name: it names the circle" has "$dir/out" "^steps: the steps' needs go round in a circle: $circle$"
  check "$name: nothing started" lacks "$dir/out" "start "
  check "$name: nothing ran" [ -z "$(find "$dir" -name '*.ran')" ]
done

echo "== a step that needs no such step is refused before anything runs"
run_case unknown-need '
step lonely nobody 1 touch lonely.ran
'
check "the run exits 2" [ "$(status_of unknown-need)" -eq 2 ]
check "it names the missing step" has "$work/unknown-need/out" "needs nobody, which is no step"
check "nothing ran" [ ! -e "$work/unknown-need/lonely.ran" ]

echo "== a run of no steps is refused, not passed"
run_case no-steps ''
check "the run exits 2 (it exited $(status_of no-steps))" [ "$(status_of no-steps)" -eq 2 ]
check "it says there is nothing to run" has "$work/no-steps/out" "^steps: there are no steps to run$"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed; the runs' output is below" >&2
  for out in "$work"/*/out; do echo "--- $out" >&2; cat "$out" >&2; done
  exit 1
fi
echo "PASS"
