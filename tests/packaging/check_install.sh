#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that a desktop finds
# the program: executable, menu entry with the Russian name, icon in the
# icon theme.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/VarnokLoader" ] || fail "no executable bin/VarnokLoader"
desktop=$prefix/share/applications/varnokloader.desktop
[ -f "$desktop" ] || fail "no desktop entry"
icon=$prefix/share/icons/hicolor/32x32/apps/varnokloader.png
[ -f "$icon" ] || fail "no icon in the icon theme"
file "$icon" | grep -q 'PNG image data, 32 x 32' || fail "icon is not a 32x32 PNG"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop entry does not validate"
fi
grep -qx 'Name=Загрузка параметров расходомера' "$desktop" || fail "desktop entry lacks the Russian name"
grep -qx 'Exec=VarnokLoader' "$desktop" || fail "desktop entry does not start VarnokLoader"
grep -qx 'Icon=varnokloader' "$desktop" || fail "desktop entry names another icon"
# Nothing but the program goes into the installation.
extra=$(find "$prefix" -type f | grep -v -e '/bin/VarnokLoader$' -e 'varnokloader.desktop$' -e 'varnokloader.png$' || true)
[ -z "$extra" ] || fail "unexpected files installed: $extra"
echo "install layout ok"
