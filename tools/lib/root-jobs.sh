# shellcheck shell=bash
# Debian roots made in the background while a test script does its other
# work: each in a process group of its own (setsid), so that ending one ends
# debootstrap and its downloads with it. Sourced; the sourcing script
# provides fail.
#
#   start_root_job NAME LOG COMMAND [ARG...]: runs COMMAND, which makes the
#     root NAME, in the background, its output in LOG.
#   wait_for_root_jobs: waits for every root job; the first that fails
#     fails the script, with the end of its log.
#   end_root_jobs: ends the root jobs still running and waits for them; the
#     sourcing script traps EXIT with it until they are waited for, so that
#     a failure elsewhere leaves no debootstrap writing into build/ behind.

root_job_pids=()
root_job_names=()
root_job_logs=()

start_root_job() {
  local name=$1 log=$2
  shift 2
  # (--wait: where setsid has to fork, the job still ends with its command.)
  setsid --wait "$@" >"$log" 2>&1 &
  root_job_pids+=("$!")
  root_job_names+=("$name")
  root_job_logs+=("$log")
}

wait_for_root_jobs() {
  local waiting=("${root_job_pids[@]}") still ended status i pid
  # The first to fail is reported when it ends, not after those before it.
  while [ ${#waiting[@]} -gt 0 ]; do
    status=0 ended=""
    wait -n -p ended "${waiting[@]}" || status=$?
    [ -n "${ended:-}" ] || fail "waiting for the roots failed (status $status): was a root job waited for elsewhere?"
    for i in "${!root_job_pids[@]}"; do
      [ "${root_job_pids[$i]}" != "$ended" ] || [ "$status" -eq 0 ] ||
        fail "making the ${root_job_names[$i]} root failed: $(tail -n 20 "${root_job_logs[$i]}")"
    done
    still=()
    for pid in "${waiting[@]}"; do
      [ "$pid" = "$ended" ] || still+=("$pid")
    done
    waiting=("${still[@]}")
  done
}

end_root_jobs() {
  local pid
  for pid in "${root_job_pids[@]}"; do
    kill -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
