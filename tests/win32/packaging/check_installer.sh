#!/usr/bin/env bash
# Installs the Windows edition's installer silently under wine, checks what it
# put where, uninstalls it silently and checks that nothing is left.
#
#   tests/win32/packaging/check_installer.sh BUILD_WIN
#
# Makes the packages first (packaging/win32/make-packages.sh). Runs inside
# scripts/wine-sandbox.sh (enters it when called from outside; no COM port
# is mapped). Exit status: 0 passed, 1 failed, 77 skipped.
set -euo pipefail
script=$(readlink -f "$0")
root=$(cd "$(dirname "$script")/../../.." && pwd)
build=$(cd "${1:-$root/build-win}" && pwd)

if [ "${WINE_SANDBOX_INSIDE:-}" != 1 ] || [ ! -e /dev/.wine-sandbox ]; then
    exec "$root/scripts/wine-sandbox.sh" --timeout 400 -- "$script" "$build"
fi

fail() { echo "FAILED: $*" >&2; exit 1; }
step() { echo "--- $*"; }
wine_step() { timeout -k 5 "$1" wine "${@:2}" </dev/null >/dev/null 2>&1; }

packages=$("$root/packaging/win32/make-packages.sh" "$build")
setup=$(echo "$packages" | grep 'setup\.exe$')
zipfile=$(echo "$packages" | grep '\.zip$')
title="Загрузка параметров расходомера"
c=$WINEPREFIX/drive_c
install_dir="$c/Program Files/VarnokLoader"
shortcut="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/$title.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VarnokLoader'

# reg.exe prints Cyrillic as question marks: the version and the uninstaller
# are looked for.
# (A missing key gives an error text, also on standard output.)
in_registry() {
    timeout -k 5 60 wine reg query "$key" </dev/null 2>/dev/null | tr -d '\r' |
        grep -E 'REG_(SZ|DWORD)' || true
}

# A copy left by an earlier, interrupted run would hide what this one does.
if [ -e "$install_dir" ] || [ -e "$shortcut" ]; then
    echo "note: removing a copy left by an earlier run"
    rm -rf "$install_dir" "$shortcut"
    wine_step 60 reg delete "$key" /f || true
fi

step "silent install: $(basename "$setup") /S"
wine_step 180 "$setup" /S || fail "the installer ended with status $?"
for f in VarnokLoader.exe varnok.exe readme.txt Uninstall.exe; do
    [ -f "$install_dir/$f" ] || fail "$f is not in Program Files\\VarnokLoader"
done
extracted=$(mktemp -d)
trap 'rm -rf "$extracted"' EXIT
/usr/bin/python3 -m zipfile -e "$zipfile" "$extracted"
cmp -s "$extracted/VarnokLoader.exe" "$install_dir/VarnokLoader.exe" ||
    fail "the installed VarnokLoader.exe differs from the zip's"
cmp -s "$extracted/varnok.exe" "$install_dir/varnok.exe" ||
    fail "the installed varnok.exe differs from the zip's"
cmp -s "$extracted/readme.txt" "$install_dir/readme.txt" ||
    fail "the installed readme.txt differs from the zip's"
left=$(find "$install_dir" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
[ "$left" = "Uninstall.exe VarnokLoader.exe readme.txt varnok.exe " ] ||
    fail "Program Files\\VarnokLoader holds more than expected: $left"
[ -f "$shortcut" ] || fail "no Start-menu entry «$title»"
grep -qa 'VarnokLoader.exe' "$shortcut" || fail "the Start-menu entry does not lead to VarnokLoader.exe"
entry=$(in_registry)
if ! { grep -Eq 'DisplayVersion +REG_SZ +2\.3$' <<<"$entry" &&
        grep -q 'UninstallString.*Uninstall\.exe' <<<"$entry"; }; then
    fail "no entry in Programs and Features ($key): $entry"
fi
echo "installed: $left; Start-menu entry «$title»; uninstall entry present"

step "silent uninstall: Uninstall.exe /S"
# The uninstaller copies itself away and goes on from there: wait for its work.
wine_step 180 "C:\\Program Files\\VarnokLoader\\Uninstall.exe" /S || fail "the uninstaller ended with status $?"
for _ in $(seq 1 120); do
    [ -e "$install_dir" ] || [ -n "$(in_registry)" ] || break
    sleep 0.5
done
[ ! -e "$install_dir" ] || fail "Program Files\\VarnokLoader is still there: $(ls -A "$install_dir")"
[ ! -e "$shortcut" ] || fail "the Start-menu entry is still there"
[ -z "$(in_registry)" ] || fail "the uninstall entry is still in the registry"
echo "uninstalled: nothing left"
echo "passed"
