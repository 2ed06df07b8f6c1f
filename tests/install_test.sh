#!/usr/bin/env bash
# Installs the game to a scratch prefix and checks what lands there, renders the manual page,
# then builds the Debian package and installs it into a scratch root.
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

warnings=$(MANWIDTH=80 man -l "$prefix/share/man/man6/quimble.6" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l warns: $warnings"
warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man6/quimble.6" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
MANWIDTH=80 man -l "$prefix/share/man/man6/quimble.6" 2>/dev/null | grep -q "EXIT STATUS" ||
  fail "the manual page has no exit status"

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/quimble_*.deb)
contents=$(dpkg -c "$deb")
for path in ./usr/games/quimble ./usr/share/man/man6/quimble.6 ./usr/share/applications/quimble.desktop; do
  grep -q " $path" <<<"$contents" || fail "the package lacks $path"
done
info=$(dpkg-deb -I "$deb")
grep -q "^ Depends:.*libtinfo6" <<<"$info" || fail "the package does not depend on libtinfo6"
grep -q "^ Recommends: libasound2" <<<"$info" || fail "the package does not recommend libasound2"
grep -q "^ Section: games" <<<"$info" || fail "the package is not in section games"

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless --force-not-root \
  --log=/dev/null -i "$deb" >/dev/null 2>&1 || fail "dpkg -i into a scratch root failed"
[ -x "$root/usr/games/quimble" ] || fail "dpkg did not install the game"
grep -q "^Package: quimble" "$root/var/lib/dpkg/status" || fail "dpkg did not record the package"
grep -qx "Exec=/usr/games/quimble" "$root/usr/share/applications/quimble.desktop" ||
  fail "the packaged desktop entry does not start /usr/games/quimble"
echo "install test passed"
