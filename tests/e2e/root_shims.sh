# shellcheck shell=bash
# Sourced by the tests that play the game inside a Debian root
# (tests/linux-portable/desktop_test.sh,
# tests/packaging/package_in_debian_root_test.sh), before they source
# lib.sh with "$shims/game" as the game.
#
#   make_root_shims ROOT GAME
#       Writes two commands into a new folder, $shims, put first on PATH:
#       Xvfb, the root's X server, and game, GAME (a path inside ROOT) with
#       the arguments given; each runs in place of the shell that starts
#       it (exec_in_debian_root), so that the process ids lib.sh keeps are
#       theirs. The caller removes $shims.
# The pointer and the screenshots are driven from this machine (xdotool,
# ImageMagick's import), which reaches the root's X server through its
# abstract socket: a chroot shares this machine's network namespace.
make_root_shims() {
  local test_root=$1 game=$2 library
  library=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/lib" && pwd)/debian-root.sh
  shims=$(mktemp -d)
  cat >"$shims/Xvfb" <<SHIM
#!/usr/bin/env bash
source "$library"
exec_in_debian_root "$test_root" Xvfb "\$@"
SHIM
  cat >"$shims/game" <<SHIM
#!/usr/bin/env bash
source "$library"
exec_in_debian_root "$test_root" "$game" "\$@"
SHIM
  chmod +x "$shims/Xvfb" "$shims/game"
  PATH="$shims:$PATH"
}
