#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's own Wine prefix,
# build/windows-wine, so nothing lands in the user's home. The prefix is
# made on first use; Wine's Mono and Gecko installers are kept out (the game
# needs neither) and so is Wine's debug chatter.
#
# Usage: tools/wine.sh PROGRAM.exe [ARGUMENTS...]
#        tools/wine.sh wineserver [OPTIONS...]   (e.g. --kill: ends this prefix's processes)
# Environment: PLIMBO_WINEPREFIX (default build/windows-wine),
#   PLIMBO_WINE_DLL_DIR a Unix folder to search for DLLs after the program's own.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v wine >/dev/null || { echo "wine.sh: wine is missing (Debian packages wine, wine64)" >&2; exit 1; }

export WINEPREFIX=${PLIMBO_WINEPREFIX:-$root/build/windows-wine}
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -n "${PLIMBO_WINE_DLL_DIR:-}" ]; then
  # Wine reads its PATH additions as Windows paths; / is drive Z:.
  export WINEPATH="Z:${PLIMBO_WINE_DLL_DIR//\//\\}"
fi

if [ "${1:-}" = wineserver ]; then
  shift
  exec wineserver "$@"
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Several programs may start at once on a fresh prefix: the first to take
  # the lock makes it, and the others find it made once they get the lock.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine.sh: creating the Wine prefix $WINEPREFIX (once)" >&2
      # wineboot has been seen to fail once, without a word, on a busy
      # machine, and to make the same prefix on a second try: a failed try
      # is undone and made once more, and its output kept for the report.
      log="$WINEPREFIX.wineboot.log"
      made=no
      for try in 1 2; do
        if wineboot --init >"$log.$try" 2>&1 && wineserver --wait && [ -f "$WINEPREFIX/system.reg" ]; then
          made=yes
          break
        fi
        echo "wine.sh: wineboot --init failed for $WINEPREFIX (try $try; its output in $log.$try)" >&2
        wineserver --kill 2>/dev/null || true
        rm -rf "$WINEPREFIX"
      done
      if [ "$made" = no ]; then
        tail -n 20 "$log.2" >&2
        exit 1
      fi
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
