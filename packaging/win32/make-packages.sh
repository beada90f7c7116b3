#!/usr/bin/env bash
# Makes the Windows edition's packages from a Windows build:
#   packaging/win32/make-packages.sh [BUILD_WIN]      (default: build-win)
# Writes into BUILD_WIN/packages/:
#   VarnokLoader-<version>-win64.zip        the program and varnok.exe (stripped) and readme.txt
#   VarnokLoader-<version>-win64-setup.exe  the NSIS installer
#   SHA256SUMS                              the SHA-256 sums of both
# Needs zip and nsis (makensis); Debian packages of the same names.
# The same build gives the same bytes: every file goes in with the time
# SOURCE_DATE_EPOCH (when unset, the time of the commit the source folder
# stands at), fixed modes and a fixed order, and the zip's times are written
# in UTC, whatever the builder's time zone and umask.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build-win}" && pwd)
# The version the build was configured with (project(... VERSION ...)).
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "make-packages: no project version in $build/CMakeCache.txt" >&2; exit 1; }
exe=$build/src/win32/window/VarnokLoader.exe
companion=$build/src/win32/tool/varnok.exe
icon=$build/src/win32/window/resources/program.ico
for f in "$exe" "$companion" "$icon"; do
    [ -f "$f" ] || { echo "make-packages: $f is missing; build the Windows edition first" >&2; exit 1; }
done
for tool in zip makensis x86_64-w64-mingw32-strip; do
    command -v "$tool" >/dev/null || { echo "make-packages: $tool is not installed" >&2; exit 1; }
done

# (Only a checkout of this source counts, not another one around it.)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$root" && pwd -P)" ]; then
        SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
    else
        SOURCE_DATE_EPOCH=$(date +%s)
    fi
fi
export SOURCE_DATE_EPOCH

out=$build/packages
stage=$out/stage
rm -rf "$stage"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/VarnokLoader.exe" "$exe"
x86_64-w64-mingw32-strip -o "$stage/varnok.exe" "$companion"
cp "$icon" "$stage/program.ico"
# The readme for Notepad: UTF-8 with a byte-order mark, CRLF line ends.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$build/packaging/win32/readme.txt"; } >"$stage/readme.txt"
chmod 0644 "$stage"/*
touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*

zipfile=$out/VarnokLoader-$version-win64.zip
rm -f "$zipfile"
(cd "$stage" && TZ=UTC zip -q -X "$zipfile" VarnokLoader.exe varnok.exe readme.txt)

setup=$out/VarnokLoader-$version-win64-setup.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" "$here/VarnokLoader.nsi"
rm -rf "$stage"
# The sums beside them, as sha256sum -c reads them.
(cd "$out" && sha256sum "$(basename "$zipfile")" "$(basename "$setup")" >SHA256SUMS)
echo "$zipfile"
echo "$setup"
