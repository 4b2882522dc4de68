#!/bin/sh
# Adds PLIMBO to this account's desktop menu, pointing at this folder:
# writes plimbo.desktop into ~/.local/share/applications (or
# $XDG_DATA_HOME/applications), with the launcher and the icon named by
# their full paths. Nothing outside the account is touched. Run it again
# after moving the folder; --remove takes the entry out again.
#
# Usage: ./install-menu-entry.sh [--remove]
set -eu

here=$(dirname "$(readlink -f "$0")")
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry="$applications/plimbo.desktop"

case "${1:-}" in
  --remove)
    rm -f "$entry"
    echo "Removed $entry"
    ;;
  "")
    mkdir -p "$applications"
    # Exec takes the path quoted, as the desktop entry format asks for one
    # with spaces; a backslash or quote in it is escaped.
    quoted=$(printf '%s' "$here/plimbo" | sed 's/[\\"`$]/\\\\&/g')
    while IFS= read -r line; do
      case "$line" in
        Exec=*) printf 'Exec="%s"\n' "$quoted" ;;
        Icon=*) printf 'Icon=%s\n' "$here/plimbo.png" ;;
        *) printf '%s\n' "$line" ;;
      esac
    done <"$here/plimbo.desktop" >"$entry.new"
    mv "$entry.new" "$entry"
    # Menus notice a new entry by themselves; this refreshes the cache
    # where the tool is installed.
    if command -v update-desktop-database >/dev/null 2>&1; then
      update-desktop-database "$applications" >/dev/null 2>&1 || true
    fi
    echo "Added PLIMBO to the menu: $entry"
    ;;
  *)
    echo "usage: $0 [--remove]" >&2
    exit 2
    ;;
esac
