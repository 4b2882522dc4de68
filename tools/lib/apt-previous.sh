# shellcheck shell=bash
# Sourced by tools/release.sh and tools/lib/sign-release.sh: where the
# earlier apt repository that a release is published into (PLIMBO_APT_PREVIOUS)
# may be. The sourcing script provides fail.
#
#   check_apt_previous DIST
#       with PLIMBO_APT_PREVIOUS set, stops when it lies inside DIST or
#       holds it (the release empties DIST first, and would delete it) or
#       holds no pool/; sets apt_previous to its full path ("" when unset).
check_apt_previous() {
  local dist
  dist=$(realpath -m "$1")
  apt_previous=""
  [ -n "${PLIMBO_APT_PREVIOUS:-}" ] || return 0
  apt_previous=$(realpath -m "$PLIMBO_APT_PREVIOUS")
  case "$apt_previous/" in
    "$dist"/*) fail "PLIMBO_APT_PREVIOUS=$PLIMBO_APT_PREVIOUS is inside $dist, which the release empties: publish from a copy outside it" ;;
  esac
  case "$dist/" in
    "$apt_previous"/*) fail "PLIMBO_APT_PREVIOUS=$PLIMBO_APT_PREVIOUS holds $dist, which the release empties: publish from a copy outside it" ;;
  esac
  [ -d "$apt_previous/pool" ] || fail "PLIMBO_APT_PREVIOUS=$PLIMBO_APT_PREVIOUS holds no apt repository (no pool/)"
}
