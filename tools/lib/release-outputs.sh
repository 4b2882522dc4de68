# shellcheck shell=bash
# Sourced by tools/release.sh: dist/ gets only what this run built. A build
# that fails may leave an earlier build's file in its folder, and a step
# may be reported passed when it was not; neither may get that file
# shipped, summed and signed. So each build script removes its outputs
# before it builds, and the release takes a file only when it was written
# after the run started, checked once more before the files are summed.
# The sourcing script provides fail.
#
#   release_run_started MARKER
#       marks the run's start: MARKER is written now, and its time is the
#       start every output is checked against.
#   check_built_in_this_run MARKER FILE...
#       stops, naming it, at the first FILE that is missing or was not
#       written after MARKER.
#   ship_built_files MARKER DIST FILE...
#       copies each FILE into DIST once all of them are checked.

release_run_started() {
  : >"$1"
}

check_built_in_this_run() {
  local marker=$1 file
  shift
  [ -f "$marker" ] || fail "no mark of the run's start at $marker"
  for file in "$@"; do
    [ -f "$file" ] || fail "$file was not made: its build did not run to its end"
    [ "$file" -nt "$marker" ] ||
      fail "$file was not made in this run (it is dated $(date -u -r "$file" '+%F %T UTC'), before the start): an earlier build's, never shipped"
  done
}

ship_built_files() {
  local marker=$1 dist=$2
  shift 2
  check_built_in_this_run "$marker" "$@"
  cp "$@" "$dist/"
}
