# shellcheck shell=bash
# The tests of a tool that runs them all at once, each with a log of its
# own, reported together (tools/test-linux-portable.sh,
# tools/test-debian13.sh). Sourced, not run.
#
#   run_side_by_side LOGS TITLE ENTRY...
#       Each ENTRY is "NAME COMMAND [ARG...]", split at spaces (so no
#       argument holds one); COMMAND may be a shell function. Starts every
#       COMMAND at once, each in a process group of its own, its output in
#       LOGS/NAME.log (LOGS made anew); then prints, in order, whether each
#       passed and its log, and "TITLE: N of M passed in Ss" (the calling
#       script's time so far). Returns 1
#       when any failed, naming them. Should the calling script end while
#       the tests run (a failure, TERM, Ctrl-C), the tests still running
#       are ended whole, with what they started, rather than left behind;
#       this takes over the script's EXIT trap meanwhile (bash runs it on
#       TERM and INT too).

run_side_by_side() {
  local logs=$1 title=$2
  shift 2
  local entry name command
  rm -rf "$logs"
  mkdir -p "$logs"
  echo "Running $# tests side by side (logs in $logs)"
  _side_by_side_jobs=()
  trap _side_by_side_end EXIT
  # Job control gives each test a process group of its own, which
  # _side_by_side_end can end whole (what a test starts stays in its group:
  # bash has no job control in the test's own subshell).
  set -m
  for entry in "$@"; do
    read -r name command <<<"$entry"
    # shellcheck disable=SC2086 # the entry's words are the command's
    $command </dev/null >"$logs/$name.log" 2>&1 &
    _side_by_side_jobs+=("$!:$name")
  done
  set +m
  local failed=() job
  for job in "${_side_by_side_jobs[@]}"; do
    name=${job#*:}
    if wait "${job%%:*}"; then
      echo "--- $name: passed"
    else
      failed+=("$name")
      echo "--- $name: FAILED"
    fi
    sed 's/^/    /' "$logs/$name.log"
  done
  trap - EXIT
  _side_by_side_jobs=()
  echo "$title: $(($# - ${#failed[@]})) of $# passed in ${SECONDS}s"
  [ "${#failed[@]}" -eq 0 ] || { echo "failed: ${failed[*]}" >&2; return 1; }
}

_side_by_side_end() {
  local job
  for job in "${_side_by_side_jobs[@]}"; do
    kill -TERM -- "-${job%%:*}" 2>/dev/null || true
  done
  for job in "${_side_by_side_jobs[@]}"; do
    wait "${job%%:*}" 2>/dev/null || true
  done
}
