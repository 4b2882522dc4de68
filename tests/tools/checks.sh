# shellcheck shell=bash
# Shared by the tests of the project's scripts (tests/tools/*_test.sh):
# checks that count their failures in $failures, rather than stop at the
# first, so that one run shows every broken behaviour.
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
  local description=$1
  shift
  "$@" || fail "$description"
}
# has FILE PATTERN: a line of FILE matches the extended regular expression
has() { grep -Eq -- "$2" "$1"; }
# gone PID: the process has ended: no such process, or one that has died
# and waits for init to reap it
gone() {
  local stat
  [ -n "$1" ] || return 1
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  read -r state _ <<<"${stat##*) }"
  [ "$state" = Z ]
}
# eventually COMMAND...: a state, not a time: COMMAND succeeds within a
# minute of tries
eventually() { for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done; return 1; }
