#!/usr/bin/env bash
# Builds the Debian package the way Debian does (dpkg-buildpackage and debhelper) from a scratch
# copy of the sources, runs lintian on it, installs it into a scratch root and checks what
# lands there. Skips (status 77) only where the packaging tools are not installed.
set -euo pipefail
source=$1
for tool in dpkg-buildpackage dh lintian desktop-file-validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (tools/setup-test-machine installs it)"
    exit 77
  fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The sources as a fresh clone has them: what git knows, without any build.
copy=$scratch/quimble
mkdir -p "$copy"
(cd "$source" && git ls-files -co --exclude-standard | grep -v '^build/' | tar -cf - -T -) |
  tar -xf - -C "$copy"
(cd "$copy" && dpkg-buildpackage -us -uc -b) >"$scratch/build.log" 2>&1 ||
  { tail -n 30 "$scratch/build.log" >&2; fail "dpkg-buildpackage failed"; }
deb=$(ls "$scratch"/quimble_*_amd64.deb)
ls "$scratch"/quimble-dbgsym_*_amd64.deb >/dev/null 2>&1 || fail "no -dbgsym package"

findings=$(lintian --tag-display-limit 0 "$scratch"/quimble_*.changes 2>&1 |
  grep -E '^[EW]: ' || true)
[ -z "$findings" ] || fail "lintian: $findings"

info=$(dpkg-deb -I "$deb")
grep -q "^ Section: games" <<<"$info" || fail "the package is not in section games"
grep -q "^ Recommends: libasound2" <<<"$info" || fail "the package does not recommend libasound2"
grep -q "^ Depends:.*libtinfo6" <<<"$info" || fail "the package does not depend on libtinfo6"
grep -q "^ Maintainer:.*@localhost" <<<"$info" && fail "the maintainer is a localhost address"

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless --force-not-root \
  --log=/dev/null -i "$deb" >/dev/null 2>&1 || fail "dpkg -i into a scratch root failed"
grep -q "^Package: quimble" "$root/var/lib/dpkg/status" || fail "dpkg did not record the package"
game=$root/usr/games/quimble
[ -x "$game" ] || fail "no /usr/games/quimble"
file "$game" | grep -q "stripped" && ! file "$game" | grep -q "not stripped" ||
  fail "the game is not stripped"
[ -f "$root/usr/share/man/man6/quimble.6.gz" ] || fail "the manual page is not compressed"
[ -f "$root/usr/share/doc/quimble/copyright" ] || fail "no copyright file"
[ -f "$root/usr/share/doc/quimble/changelog.gz" ] || fail "no changelog"
icon=$root/usr/share/icons/hicolor/scalable/apps/quimble.svg
grep -q "<svg" "$icon" || fail "no SVG icon in the hicolor theme"
desktop=$root/usr/share/applications/quimble.desktop
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
grep -qx "Exec=/usr/games/quimble" "$desktop" || fail "the desktop entry does not start /usr/games/quimble"
grep -qx "Icon=quimble" "$desktop" || fail "the desktop entry names no icon"
"$game" --version | grep -q "^quimble 1.0$" || fail "the packaged game does not answer --version"
echo "Debian package test passed"
