# shellcheck shell=bash
# Sourced by tools/test.sh: runs its steps side by side, each as soon as the
# steps it needs have passed, each with a log of its own, and ends with a
# table of every step's result, time and log.
#
#   step NAME NEEDS SHARE COMMAND...
#       NAME   the step's name; its log is $steps_log_dir/NAME.log
#       NEEDS  the steps that must pass first, comma-separated, or -
#       SHARE  its weight when the cores are shared out: a step gets
#              PLIMBO_JOBS, its share of the cores among the steps running
#              or ready beside it when it starts (at least 1)
#       COMMAND runs in a subshell, in the clone's root, with its output in
#              the log; a shell function of the sourcing script runs with
#              errexit, so it stops at its first failing command, as long
#              as run_steps is not itself called where errexit is ignored
#              (after if, || or &&)
#   run_steps
#       runs them all; prints a line as each step starts and ends, the end
#       of the log of each step that failed, and the table; returns 1 if any
#       step failed or could not run because a step it needs failed.
#
# A step still running after steps_time_limit seconds is stopped and fails:
# the processes it started are listed at the end of its log, then ended.
# The limit only turns a step that would never end into a failure that
# names what it was waiting on; it is far above any step's time on a busy
# machine.
#
# The sourcing script sets root; steps_log_dir (default
# $root/build/test-logs), steps_cores (default: nproc), steps_time_limit
# (default 2700, 45 minutes) and steps_tail_lines (how much of a failed
# step's log the report shows; default 60) may be set too.

steps_names=()
declare -A steps_needs=() steps_share=() steps_command=() steps_result=() steps_seconds=() steps_jobs=()

step() {
  local name=$1 needs=$2 share=$3
  shift 3
  [[ "$name" =~ ^[A-Za-z0-9_.-]+$ ]] || { echo "steps: bad step name '$name'" >&2; return 2; }
  [ -z "${steps_command[$name]+set}" ] || { echo "steps: step $name is defined twice" >&2; return 2; }
  [[ "$share" =~ ^[1-9][0-9]*$ ]] || { echo "steps: step $name: share '$share' is no whole number" >&2; return 2; }
  [ $# -gt 0 ] || { echo "steps: step $name has no command" >&2; return 2; }
  steps_names+=("$name")
  steps_needs[$name]=${needs//,/ }
  [ "$needs" != - ] || steps_needs[$name]=""
  steps_share[$name]=$share
  steps_command[$name]=$(printf '%q ' "$@")
}

# The state of a step not yet started: "ready", "waiting", or "blocked" when
# a step it needs failed or cannot run.
steps_state_of() {
  local need state=ready
  for need in ${steps_needs[$1]}; do
    case "${steps_result[$need]:-}" in
      PASS) ;;
      FAIL | "NOT RUN") echo blocked; return ;;
      *) state=waiting ;;
    esac
  done
  echo "$state"
}

# The processes descended from PID, each after its parent, as "PID COMMAND
# LINE" (from /proc: a minimal root has no ps).
steps_descendants() {
  local -A children=()
  local stat line pid parent
  for stat in /proc/[0-9]*/stat; do
    read -r line <"$stat" 2>/dev/null || continue
    pid=${line%% *}
    # The command's name, in parentheses, may hold spaces and parentheses.
    read -r _ parent _ <<<"${line##*) }"
    children[$parent]+=" $pid"
  done
  local queue=("$1") child
  while [ ${#queue[@]} -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    for child in ${children[$pid]:-}; do
      echo "$child $(tr '\0' ' ' <"/proc/$child/cmdline" 2>/dev/null)"
      queue+=("$child")
    done
  done
}

# Stops the step whose command runs as PID once it has run LIMIT seconds:
# lists what it runs in LOG, ends it all (TERM, then KILL what is left ten
# seconds later) and returns 124, as timeout does. Runs beside the step and
# is ended with TERM (returning 0) when the step ends first.
steps_stop_after() {
  local pid=$1 limit=$2 log=$3 sleeper=
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  sleep "$limit" &
  sleeper=$!
  wait "$sleeper" || true
  # From here on it sees its work through, even when the step ends first.
  trap '' TERM
  kill -0 "$pid" 2>/dev/null || return 0
  local processes child
  processes=$(steps_descendants "$pid")
  {
    echo
    echo "steps: still running after $(steps_clock "$limit"), so stopped; what it was running:"
    echo "$processes"
  } >>"$log"
  local pids=("$pid")
  while read -r child _; do
    if [ -n "$child" ]; then pids+=("$child"); fi
  done <<<"$processes"
  kill -TERM "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "${pids[@]}" 2>/dev/null || return 124
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null || true
  return 124
}

steps_clock() {
  local seconds=$1
  printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
}

run_steps() {
  local log_dir=${steps_log_dir:-$root/build/test-logs}
  local cores=${steps_cores:-$(nproc)}
  local limit=${steps_time_limit:-2700}
  local started_at=$SECONDS
  local name need status running=0 events fifo
  declare -A pid_of=() start_of=()
  for name in "${steps_names[@]}"; do
    for need in ${steps_needs[$name]}; do
      [ -n "${steps_command[$need]+set}" ] || { echo "steps: step $name needs $need, which is no step" >&2; return 2; }
    done
  done
  mkdir -p "$log_dir"
  # The pipe is opened for reading and writing, so that it stays open
  # between the steps' ends; its name is gone once it is open.
  fifo="$log_dir/.step-events.$$"
  rm -f "$fifo"
  mkfifo "$fifo"
  exec {events}<>"$fifo"
  rm -f "$fifo"

  while :; do
    # Steps that can no longer run are marked, and steps whose needs have
    # all passed start, sharing the cores with what runs beside them.
    local changed=1
    while [ "$changed" -eq 1 ]; do
      changed=0
      for name in "${steps_names[@]}"; do
        [ -z "${steps_result[$name]:-}" ] && [ -z "${pid_of[$name]:-}" ] || continue
        if [ "$(steps_state_of "$name")" = blocked ]; then
          steps_result[$name]="NOT RUN"
          echo "[$(steps_clock $((SECONDS - started_at)))] $name does not run: it needs ${steps_needs[$name]// /, }, and not all passed"
          changed=1
        fi
      done
    done
    local ready=() weight=0
    for name in "${steps_names[@]}"; do
      if [ -n "${pid_of[$name]:-}" ]; then
        weight=$((weight + steps_share[$name]))
      elif [ -z "${steps_result[$name]:-}" ] && [ "$(steps_state_of "$name")" = ready ]; then
        ready+=("$name")
        weight=$((weight + steps_share[$name]))
      fi
    done
    for name in "${ready[@]}"; do
      local jobs=$(((cores * steps_share[$name] + weight / 2) / weight))
      [ "$jobs" -ge 1 ] || jobs=1
      steps_jobs[$name]=$jobs
      start_of[$name]=$SECONDS
      echo "[$(steps_clock $((SECONDS - started_at)))] start $name (PLIMBO_JOBS=$jobs, log: $log_dir/$name.log)"
      # Each step reports its end as a line on the events pipe, with
      # "timed out" when it was stopped at the time limit; errexit is set
      # afresh, so a step that is a function stops at its first failing
      # command, as a script would.
      (
        status=0 watched=0
        (set -eo pipefail; cd "$root"; export PLIMBO_JOBS=$jobs; eval "${steps_command[$name]}") \
          </dev/null >"$log_dir/$name.log" 2>&1 {events}>&- &
        step_pid=$!
        steps_stop_after "$step_pid" "$limit" "$log_dir/$name.log" </dev/null >/dev/null 2>&1 {events}>&- &
        watcher=$!
        wait "$step_pid" || status=$?
        kill "$watcher" 2>/dev/null || true
        wait "$watcher" 2>/dev/null || watched=$?
        if [ "$watched" -eq 124 ]; then
          echo "$name $status timed out" >&"$events"
        else
          echo "$name $status" >&"$events"
        fi
      ) &
      pid_of[$name]=$!
      running=$((running + 1))
    done

    [ "$running" -gt 0 ] || break
    local how
    read -r -u "$events" name status how
    wait "${pid_of[$name]}" 2>/dev/null || true
    unset "pid_of[$name]"
    running=$((running - 1))
    steps_seconds[$name]=$((SECONDS - start_of[$name]))
    if [ "$status" -eq 0 ]; then
      steps_result[$name]=PASS
    else
      steps_result[$name]=FAIL
    fi
    echo "[$(steps_clock $((SECONDS - started_at)))] end $name: ${steps_result[$name]}" \
         "after $(steps_clock "${steps_seconds[$name]}")$([ "$status" -eq 0 ] || echo " (status $status${how:+, $how at the limit of $(steps_clock "$limit")})")"
  done

  exec {events}>&-
  local failed=()
  for name in "${steps_names[@]}"; do
    if [ "${steps_result[$name]}" = FAIL ]; then
      failed+=("$name")
      echo
      echo "---- $name failed; the end of $log_dir/$name.log:"
      tail -n "${steps_tail_lines:-60}" "$log_dir/$name.log"
    fi
  done

  echo
  # The name column as wide as the longest name.
  local width=4
  for name in "${steps_names[@]}"; do
    [ "${#name}" -le "$width" ] || width=${#name}
  done
  printf '%-*s %-8s %8s %5s  %s\n' "$width" step result time jobs log
  for name in "${steps_names[@]}"; do
    local time=- jobs=- log="$log_dir/$name.log"
    if [ -n "${steps_seconds[$name]:-}" ]; then
      time=$(steps_clock "${steps_seconds[$name]}")
      jobs=${steps_jobs[$name]}
    else
      log="(not run: needs ${steps_needs[$name]// /, })"
    fi
    printf '%-*s %-8s %8s %5s  %s\n' "$width" "$name" "${steps_result[$name]}" "$time" "$jobs" "$log"
  done
  echo "All steps: $(steps_clock $((SECONDS - started_at)))"

  local not_run=()
  for name in "${steps_names[@]}"; do
    [ "${steps_result[$name]}" != "NOT RUN" ] || not_run+=("$name")
  done
  if [ "${#failed[@]}" -gt 0 ] || [ "${#not_run[@]}" -gt 0 ]; then
    [ "${#failed[@]}" -eq 0 ] || echo "FAILED: ${failed[*]} (logs: $(printf "$log_dir/%s.log\n" "${failed[@]}" | paste -sd ' '))"
    [ "${#not_run[@]}" -eq 0 ] || echo "NOT RUN: ${not_run[*]}"
    return 1
  fi
  echo "All steps passed (${#steps_names[@]})"
}
