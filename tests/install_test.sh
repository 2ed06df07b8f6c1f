#!/usr/bin/env bash
# Installs the game to a scratch prefix and checks what lands there, and renders the manual
# page without a warning.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/games/quimble" ] || fail "no executable games/quimble"
[ -f "$prefix/share/man/man6/quimble.6" ] || fail "no manual page in section 6"
desktop=$prefix/share/applications/quimble.desktop
grep -qx "Exec=$prefix/games/quimble" "$desktop" || fail "the desktop entry does not start the installed game"
grep -qx "Terminal=true" "$desktop" || fail "the desktop entry does not ask for a terminal"
grep -qx "Type=Application" "$desktop" || fail "the desktop entry is not an application"
grep -qx "Icon=quimble" "$desktop" || fail "the desktop entry names no icon"
[ -f "$prefix/share/icons/hicolor/scalable/apps/quimble.svg" ] || fail "no icon in the hicolor theme"

# The web edition goes in when it was built, with the worker that keeps it offline.
page=$(sed -n 's/^QUIMBLE_WEB_PAGE:FILEPATH=//p' "$build/CMakeCache.txt")
if [ -f "$page" ]; then
  cmp -s "$page" "$prefix/share/quimble/quimble.html" || fail "the web page is not in share/quimble"
  cmp -s "$(dirname "$page")/quimble-offline.js" "$prefix/share/quimble/quimble-offline.js" ||
    fail "the page's offline worker is not beside it in share/quimble"
fi

warnings=$(MANWIDTH=80 man -l "$prefix/share/man/man6/quimble.6" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l warns: $warnings"
warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man6/quimble.6" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
MANWIDTH=80 man -l "$prefix/share/man/man6/quimble.6" 2>/dev/null | grep -q "EXIT STATUS" ||
  fail "the manual page has no exit status"

echo "install test passed"
