#!/usr/bin/env bash
# Makes the Debian package with CPack and checks its contents, its
# dependencies, its description, and that lintian (at its default profile)
# finds nothing to say about it.
#   check_deb.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/*.deb)

fail() { echo "FAIL: $*" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libc6 fonts-liberation; do
    grep -q "$lib" <<<"$depends" || fail "package does not depend on $lib"
done
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/VarnokLoader ./usr/share/applications/varnokloader.desktop \
            ./usr/share/icons/hicolor/scalable/apps/varnokloader.svg \
            ./usr/share/man/man1/VarnokLoader.1.gz \
            ./usr/bin/varnok ./usr/share/man/man1/varnok.1.gz \
            ./usr/share/bash-completion/completions/varnok \
            ./usr/share/doc/varnokloader/copyright ./usr/share/doc/varnokloader/changelog.gz; do
    grep -q " $path\$" <<<"$contents" || fail "package lacks $path"
done
for size in 16 24 32 48 64 128 256; do
    path=./usr/share/icons/hicolor/${size}x${size}/apps/varnokloader.png
    grep -q " $path\$" <<<"$contents" || fail "package lacks $path"
done
[ "$(dpkg-deb -f "$deb" Package)" = varnokloader ] || fail "package name"
# The file name is the one the README tells to install on this machine.
[ "$(basename "$deb")" = "varnokloader_$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")_$(dpkg --print-architecture).deb" ] ||
    fail "package file named $(basename "$deb")"
description=$(dpkg-deb -f "$deb" Description)
echo "Description: $description"
! grep -q ';' <<<"$description" || fail "the description carries a stray ';'"
[ "$(sed -n 1p <<<"$description")" != "$(sed -n 2p <<<"$description" | sed 's/^ //')" ] ||
    fail "the description repeats its summary"

if ! command -v lintian >/dev/null; then
    echo "skipped: lintian is not installed"
    exit 77
fi
# At its default profile lintian shows errors and warnings; the package
# must leave it with nothing to say.
# (Run as root, it first says that it should not be.)
report=$(lintian "$deb" 2>&1 | grep -vx 'running with root privileges is not recommended!') || true
if [ -n "$report" ]; then
    echo "$report"
    fail "lintian reports the package"
fi
echo "lintian: nothing to report"
echo "package $(basename "$deb") ok"
