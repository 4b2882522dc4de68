# shellcheck shell=bash
# Sourced by tools/test.sh, tools/test-web.sh and tools/release.sh: runs
# their steps side by side, each as soon as the steps it needs have passed,
# each with a log of its own, and ends with a table of every step's result,
# time and log.
#
#   step NAME NEEDS SHARE COMMAND...
#       NAME   the step's name; its log is $steps_log_dir/NAME.log
#       NEEDS  the steps that must pass first, comma-separated, or -
#       SHARE  its weight when the cores are shared out: a step gets
#              PLIMBO_JOBS, its share of the cores among the steps running
#              or ready beside it when it starts (rounded to the nearest,
#              at least 1)
#       COMMAND runs in the clone's root, with its output in the log, in a
#              bash of its own with set -euo pipefail: it may be a shell
#              function of the sourcing script, which sees that script's
#              variables and functions as they are when run_steps starts,
#              and stops at its first failing command however run_steps
#              is called (a function run in the caller's own shell would
#              not, after ||, && or if)
#   run_steps
#       refuses a run of no steps, and needs that are no step or that go
#       round in a circle; removes the steps' logs of the last run; runs
#       the steps; prints a line as each step starts and ends, the end of
#       the log of each step that failed, and the table; returns 1 if any
#       step failed or could not run because a step it needs failed.
#
# A step still running after steps_time_limit seconds is stopped and fails:
# the processes it started are listed at the end of its log, then ended
# (TERM, then KILL ten seconds later for any left). The limit only turns a
# step that would never end into a failure that names what it was waiting
# on; it is over twice the longest step's time on a 2-core machine, and
# ends a stuck step inside CI's 90 minutes. The same ends a
# step whose wrapper (the process that waits for it and reports its status)
# has gone without a word, and, when the runner gets TERM or INT, every step
# still running: the run then fails with 128 + the signal's number.
#
# The sourcing script sets root; steps_log_dir (default
# $root/build/test-logs), steps_cores (default: nproc), steps_time_limit
# (default 4200, 70 minutes) and steps_tail_lines (how much of a failed
# step's log the report shows; default 60) may be set too.

steps_names=()
declare -A steps_needs=() steps_share=() steps_command=() steps_result=() steps_seconds=() steps_jobs=()
# Of each step that runs: its wrapper's process id (while it runs) and
# process (see steps_process), when it started, its log, and the mark its
# processes carry in their environment (in PLIMBO_STEP, as <RUN_DIR/NAME>).
declare -A steps_wrapper=() steps_wrapper_process=() steps_started=() steps_log=() steps_mark=()
steps_stop_signal=
steps_stat=() # see steps_read_stat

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

# Prints the first circle of needs found, as "a b c a" (a needs b, which
# needs c, which needs a), and returns 1 when there is none. A step is
# "open" while the search is among what it needs, "done" after.
steps_find_circle() {
  local -A steps_circle_mark=()
  local steps_circle_path=() name
  for name in "${steps_names[@]}"; do
    if [ -z "${steps_circle_mark[$name]:-}" ] && steps_circle_from "$name"; then return 0; fi
  done
  return 1
}
steps_circle_from() {
  local name=$1 need i
  steps_circle_mark[$name]=open
  steps_circle_path+=("$name")
  for need in ${steps_needs[$name]}; do
    case "${steps_circle_mark[$need]:-}" in
      open)
        for i in "${!steps_circle_path[@]}"; do
          [ "${steps_circle_path[$i]}" != "$need" ] || break
        done
        echo "${steps_circle_path[*]:$i} $need"
        return 0
        ;;
      done) ;;
      *) if steps_circle_from "$need"; then return 0; fi ;;
    esac
  done
  steps_circle_mark[$name]="done"
  unset 'steps_circle_path[-1]'
  return 1
}

# The sourcing script's variables and functions, as bash code that makes
# them again: what a step's own bash sources before its command. Left out
# are the variables that bash sets for itself (some of them read-only, and
# RANDOM, which would give every step the same numbers), which the step's
# bash has of its own, and the exported ones, which reach it in its
# environment as the runner sets that for the step (bash exports no arrays:
# those come here). The names here are the runner's own, so that none hides
# a variable of the caller's with the same name.
steps_print_context() {
  # (Options local to the function: the attributes of a variable declared
  # but not set are read.)
  local - steps_context_names=() steps_context_name steps_context_attributes
  set +u
  for steps_context_name in $(compgen -v); do
    case $steps_context_name in
      BASH* | COMP* | DIRSTACK | EPOCH* | EUID | FUNCNAME | GROUPS | HIST* | LINENO | OLDPWD | PIPESTATUS | PPID | PWD | \
        RANDOM | SECONDS | SHELLOPTS | SHLVL | SRANDOM | UID | _) continue ;;
    esac
    steps_context_attributes=${!steps_context_name@a}
    [[ "$steps_context_attributes" != *x* || "$steps_context_attributes" == *[aA]* ]] || continue
    steps_context_names+=("$steps_context_name")
  done
  declare -p "${steps_context_names[@]}"
  declare -f
}

# steps_read_stat PID: the fields of /proc/PID/stat after the command's
# name (which may hold spaces and parentheses) into steps_stat: the state
# first, the parent's id second, the time it started twentieth. Fails when
# there is no such process (or no PID). From /proc: a minimal root has no
# ps.
steps_read_stat() {
  local line
  [ -n "$1" ] || return 1
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
  read -r -a steps_stat <<<"${line##*) }"
}

# A process as "PID:START", START the time it started (in clock ticks since
# the machine's boot), or nothing when PID runs no more. The runner keeps
# processes so, never as bare ids: once a process has gone, its id may be
# given to a new one, seconds later on a busy machine, and that one is no
# step's to end.
steps_process() {
  steps_read_stat "$1" || return 0
  echo "$1:${steps_stat[19]}"
}

# steps_still PROCESS...: the ids of those processes that still have them.
steps_still() {
  local process
  for process; do
    steps_read_stat "${process%%:*}" || continue
    [ "${steps_stat[19]}" != "${process#*:}" ] || echo "${process%%:*}"
  done
}

# The processes of the running step NAME, each as "PID COMMAND LINE", each
# after its parent where it has one: what descends from its wrapper, and
# what carries the step's mark in its environment with what descends from
# that; the mark finds the processes whose parent has gone (a wrapper that
# died, a daemon), the descent those that cleared their environment (sudo,
# env -i). A process that has done both (env -i, then its parent died)
# carries nothing of the step's, and is not found.
steps_processes_of() {
  local -A children=() listed=()
  local stat pid environ wrapper
  wrapper=$(steps_still "${steps_wrapper_process[$1]}")
  # shellcheck disable=SC2206 # a process id, or none
  local queue=($wrapper)
  for stat in /proc/[0-9]*/stat; do
    pid=${stat#/proc/}
    pid=${pid%/stat}
    steps_read_stat "$pid" || continue
    children[${steps_stat[1]}]+=" $pid"
  done
  while read -r environ; do
    pid=${environ#/proc/}
    queue+=("${pid%/environ}")
  done < <(grep -lFz -e "${steps_mark[$1]}" /proc/[0-9]*/environ 2>/dev/null || true)
  while [ ${#queue[@]} -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    [ -z "${listed[$pid]:-}" ] || continue
    listed[$pid]=1
    [ "$pid" = "$wrapper" ] || echo "$pid $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)"
    # shellcheck disable=SC2206 # a list of process ids
    queue+=(${children[$pid]:-})
  done
}

# The process ids of the running steps NAME..., their wrappers' included.
steps_pids_of() {
  local name
  for name; do
    steps_still "${steps_wrapper_process[$name]}"
    steps_processes_of "$name" | cut -d ' ' -f 1
  done
}

# Whether any of the processes PID... still runs (one that has died and
# waits for its parent to reap it has ended; an empty PID is none).
steps_alive() {
  local pid
  for pid; do
    steps_read_stat "$pid" || continue
    [ "${steps_stat[0]}" = Z ] || return 0
  done
  return 1
}

# steps_end WHY NAME...: ends the running steps NAME... with all their
# processes. Each log gets "steps: WHY" and the list of what the step was
# running first: the log is appended to by all who write it, so that
# survives what the step prints as it ends. Then TERM, and KILL ten seconds
# later for any left, those the step started meanwhile included.
steps_end() {
  local why=$1 name processes first=() pid
  shift
  for name; do
    processes=$(steps_processes_of "$name")
    {
      echo
      echo "steps: $why; what it was running:"
      echo "$processes"
    } >>"${steps_log[$name]}"
    first+=("${steps_wrapper_process[$name]}")
    while read -r pid _; do
      if [ -n "$pid" ]; then first+=("$(steps_process "$pid")"); fi
    done <<<"$processes"
  done
  # shellcheck disable=SC2046 # lists of process ids
  {
    kill -TERM $(steps_still "${first[@]}") 2>/dev/null || true
    local until=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$until" ]; do
      steps_alive $(steps_still "${first[@]}") $(steps_pids_of "$@") || return 0
      sleep 0.1
    done
    kill -KILL $(steps_still "${first[@]}") $(steps_pids_of "$@") 2>/dev/null || true
  }
}

steps_clock() {
  local seconds=$1
  printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
}

# What runs each step: its command's script in a bash of its own, then the
# step's name and exit status as a line on the events pipe.
# shellcheck disable=SC2016 # expanded by the wrapper's own bash
steps_wrapper_script='status=0; bash "$2" || status=$?; echo "$status" >"$4"; echo ":$1 $status" >"$3"'

# steps_read_event SECONDS: the next end line of the events pipe into name
# and status, waiting SECONDS at most for it to begin; fails when none
# began, or when what came is no whole end line. Only the wait for its
# first byte is timed: bash reads a pipe a byte at a time, and a read whose
# time ran out half way (a loaded machine may stop the runner between two
# bytes) would lose the line's start. A wrapper writes its line whole, so
# the rest is there once the first byte is. A line that lost its start
# anyway is no end line, and the step's status file tells its end (see
# run_steps).
steps_read_event() {
  local first rest
  IFS= read -r -t "$1" -n 1 -u "$steps_events" first || return 1
  IFS= read -r -u "$steps_events" rest || true
  steps_take_event "$first$rest"
}

# steps_take_event LINE: name and status from a wrapper's end line,
# ":NAME STATUS"; fails for anything else.
steps_take_event() {
  [[ "$1" =~ ^:([A-Za-z0-9_.-]+)\ ([0-9]+)$ ]] || return 1
  name=${BASH_REMATCH[1]} status=${BASH_REMATCH[2]}
}

# steps_start NAME JOBS: starts the step NAME with PLIMBO_JOBS=JOBS. Reads
# run_steps' log_dir and run_dir.
steps_start() {
  local name=$1 jobs=$2
  local script="$run_dir/$name.sh"
  steps_log[$name]="$log_dir/$name.log"
  steps_mark[$name]="<$run_dir/$name>"
  {
    echo "# The step $name, run by tools/lib/steps.sh"
    echo "set -euo pipefail"
    printf 'source %q\n' "$run_dir/context.sh"
    # shellcheck disable=SC2154 # set by the sourcing script
    printf 'cd %q\n' "$root"
    echo "export PLIMBO_JOBS=$jobs"
    echo "${steps_command[$name]}"
  } >"$script"
  : >"${steps_log[$name]}"
  # The marks add up: a step of a step (the web step's parts) carries both.
  PLIMBO_STEP=${PLIMBO_STEP:-}${steps_mark[$name]} bash -c "$steps_wrapper_script" "steps: $name" "$name" "$script" "$run_dir/events" "$run_dir/$name.status" \
    </dev/null >>"${steps_log[$name]}" 2>&1 {steps_events}>&- &
  steps_wrapper[$name]=$!
  steps_wrapper_process[$name]=$(steps_process $!)
  # (A wrapper gone already is no process of its id's.)
  steps_wrapper_process[$name]=${steps_wrapper_process[$name]:-$!:gone}
  steps_started[$name]=$SECONDS
  steps_jobs[$name]=$jobs
}

# steps_ended NAME STATUS [WHY]: the step NAME has ended with STATUS, or was
# ended by the runner for WHY. Reads run_steps' started_at.
steps_ended() {
  local name=$1 status=$2 why=${3:-}
  wait "${steps_wrapper[$name]}" 2>/dev/null || true
  unset "steps_wrapper[$name]" "steps_wrapper_process[$name]"
  steps_seconds[$name]=$((SECONDS - steps_started[$name]))
  if [ "$status" -eq 0 ] && [ -z "$why" ]; then
    steps_result[$name]=PASS
  else
    steps_result[$name]=FAIL
  fi
  echo "[$(steps_clock $((SECONDS - started_at)))] end $name: ${steps_result[$name]}" \
       "after $(steps_clock "${steps_seconds[$name]}")$([ "${steps_result[$name]}" = PASS ] || echo " (status $status${why:+, $why})")"
}

# steps_end_as WHY NAME...: the runner ends the running steps NAME... for
# WHY; each one's status is its wrapper's.
steps_end_as() {
  local why=$1 name status
  shift
  steps_end "$why, so stopped" "$@"
  for name; do
    status=0
    wait "${steps_wrapper[$name]}" 2>/dev/null || status=$?
    steps_ended "$name" "$status" "$why"
  done
}

run_steps() {
  # Taken first, before the runner's own variables could hide the caller's.
  local context
  context=$(steps_print_context) || { echo "steps: could not take the caller's variables and functions" >&2; return 2; }
  local log_dir=${steps_log_dir:-$root/build/test-logs}
  local cores=${steps_cores:-$(nproc)}
  local limit=${steps_time_limit:-4200}
  local started_at=$SECONDS
  local name need status circle run_dir
  # (A run of nothing would say that all passed.)
  [ "${#steps_names[@]}" -gt 0 ] || { echo "steps: there are no steps to run" >&2; return 2; }
  for name in "${steps_names[@]}"; do
    for need in ${steps_needs[$name]}; do
      [ -n "${steps_command[$need]+set}" ] || { echo "steps: step $name needs $need, which is no step" >&2; return 2; }
    done
  done
  if circle=$(steps_find_circle); then
    echo "steps: the steps' needs go round in a circle: ${circle// / -> }" >&2
    return 2
  fi
  mkdir -p "$log_dir"
  # A step's log is this run's or none: the log of a step that does not
  # run this time is not left for the last run's to be read as its.
  for name in "${steps_names[@]}"; do rm -f "$log_dir/$name.log"; done
  # The steps' scripts, the caller's context they source, and the events
  # pipe, which is opened for reading and writing, so that it stays open
  # between the steps' ends.
  run_dir=$(mktemp -d "$log_dir/.steps.XXXXXX")
  printf '%s\n' "$context" >"$run_dir/context.sh"
  mkfifo "$run_dir/events"
  exec {steps_events}<>"$run_dir/events"
  local callers_traps
  callers_traps=$(trap -p TERM INT)
  steps_stop_signal=
  trap 'steps_stop_signal=TERM' TERM
  trap 'steps_stop_signal=INT' INT

  while [ -z "$steps_stop_signal" ]; do
    # Steps that can no longer run are marked, and steps whose needs have
    # all passed start, sharing the cores with what runs beside them.
    local changed=1
    while [ "$changed" -eq 1 ]; do
      changed=0
      for name in "${steps_names[@]}"; do
        if [ -z "${steps_result[$name]:-}" ] && [ -z "${steps_wrapper[$name]:-}" ] &&
           [ "$(steps_state_of "$name")" = blocked ]; then
          steps_result[$name]="NOT RUN"
          echo "[$(steps_clock $((SECONDS - started_at)))] $name does not run: it needs ${steps_needs[$name]// /, }, and not all passed"
          changed=1
        fi
      done
    done
    local ready=() weight=0
    for name in "${steps_names[@]}"; do
      if [ -n "${steps_wrapper[$name]:-}" ]; then
        weight=$((weight + steps_share[$name]))
      elif [ -z "${steps_result[$name]:-}" ] && [ "$(steps_state_of "$name")" = ready ]; then
        ready+=("$name")
        weight=$((weight + steps_share[$name]))
      fi
    done
    for name in "${ready[@]}"; do
      [ -z "$steps_stop_signal" ] || break
      local jobs=$(((cores * steps_share[$name] + weight / 2) / weight))
      [ "$jobs" -ge 1 ] || jobs=1
      echo "[$(steps_clock $((SECONDS - started_at)))] start $name (PLIMBO_JOBS=$jobs, log: $log_dir/$name.log)"
      steps_start "$name" "$jobs"
    done

    [ "${#steps_wrapper[@]}" -gt 0 ] || break
    # A second at most, so that the checks below come round. Bash runs the
    # TERM and INT traps once the read is over.
    if steps_read_event 1; then
      # (A step the runner has ended may still have reported.)
      if [ -n "${steps_wrapper[$name]:-}" ]; then steps_ended "$name" "$status"; fi
    fi
    # Stopped, the runner ends what runs for that, below: a TERM sent to a
    # nested run's whole tree (or to a process group, as timeout does) also
    # kills its wrappers, which are then not the reason.
    [ -z "$steps_stop_signal" ] || break
    local timed_out=() orphaned=()
    for name in "${!steps_wrapper[@]}"; do
      if [ $((SECONDS - steps_started[$name])) -gt "$limit" ]; then
        timed_out+=("$name")
      elif ! steps_alive "$(steps_still "${steps_wrapper_process[$name]}")" && ! read -r -t 0 -u "$steps_events"; then
        # Gone, and nothing is on the pipe. A wrapper writes its status to
        # a file of its own before its line, so a line lost on the way
        # still leaves the step's end; without that file the wrapper died.
        if status=$(cat "$run_dir/$name.status" 2>/dev/null) && [[ "$status" =~ ^[0-9]+$ ]]; then
          steps_ended "$name" "$status"
        else
          orphaned+=("$name")
        fi
      fi
    done
    [ "${#timed_out[@]}" -eq 0 ] || steps_end_as "timed out at the limit of $(steps_clock "$limit")" "${timed_out[@]}"
    [ "${#orphaned[@]}" -eq 0 ] || steps_end_as "its wrapper ended without its status" "${orphaned[@]}"
  done
  if [ -n "$steps_stop_signal" ]; then
    # The ends already reported count; the runner ends the rest.
    local line
    while read -r -t 0 -u "$steps_events" && IFS= read -r -u "$steps_events" line; do
      steps_take_event "$line" || continue
      if [ -n "${steps_wrapper[$name]:-}" ]; then steps_ended "$name" "$status"; fi
    done
    [ "${#steps_wrapper[@]}" -eq 0 ] || steps_end_as "the runner got $steps_stop_signal" "${!steps_wrapper[@]}"
  fi
  trap - TERM INT
  eval "$callers_traps"
  exec {steps_events}>&-
  rm -rf "$run_dir"
  steps_report "$log_dir" "$started_at"
}

# steps_report LOG_DIR STARTED_AT: the end of each failed step's log, the table, and
# the summary; returns 1 when a step failed or did not run, 128 + the
# signal's number when the runner was stopped.
steps_report() {
  local log_dir=$1 started_at=$2 name failed=() not_run=()
  for name in "${steps_names[@]}"; do
    # A step that never started did not run (as when the run was stopped).
    [ -n "${steps_result[$name]:-}" ] || steps_result[$name]="NOT RUN"
    if [ "${steps_result[$name]}" = FAIL ]; then
      failed+=("$name")
      echo
      echo "---- $name failed; the end of $log_dir/$name.log:"
      tail -n "${steps_tail_lines:-60}" "$log_dir/$name.log"
    fi
    [ "${steps_result[$name]}" != "NOT RUN" ] || not_run+=("$name")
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
    elif [ -n "$steps_stop_signal" ] && [ "$(steps_state_of "$name")" != blocked ]; then
      log="(not run: the run was stopped)"
    else
      log="(not run: needs ${steps_needs[$name]// /, })"
    fi
    printf '%-*s %-8s %8s %5s  %s\n' "$width" "$name" "${steps_result[$name]}" "$time" "$jobs" "$log"
  done
  echo "All steps: $(steps_clock $((SECONDS - started_at)))"

  [ "${#failed[@]}" -eq 0 ] || echo "FAILED: ${failed[*]} (logs: $(printf "$log_dir/%s.log\n" "${failed[@]}" | paste -sd ' '))"
  [ "${#not_run[@]}" -eq 0 ] || echo "NOT RUN: ${not_run[*]}"
  if [ -n "$steps_stop_signal" ]; then
    echo "STOPPED: the runner got $steps_stop_signal, and ended the steps that were running"
    return $((128 + $(kill -l "$steps_stop_signal")))
  fi
  [ "${#failed[@]}" -eq 0 ] && [ "${#not_run[@]}" -eq 0 ] || return 1
  echo "All steps passed (${#steps_names[@]})"
}
