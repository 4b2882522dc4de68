# shellcheck shell=bash
# Sourced by the tests that install plimbo on this machine itself
# (tests/packaging/installed_package_test.sh, tests/release/release_test.sh).
# The machine's packages are shared by every copy of the test command that
# runs on it, so such a test holds this lock from its check that no plimbo
# is installed until its own is removed, and the next one waits for it. The
# lock goes when the test's shell ends and closes the file.
hold_install_lock() {
  local lock=/run/lock/plimbo-installed-package-test.lock
  mkdir -p /run/lock
  exec 8>"$lock"
  # The bound only turns a hang elsewhere into a failure: a test holds the
  # lock for the minute or so its installs take.
  flock --wait 1800 8 || fail "another test has held $lock for 30 minutes"
}
