#!/usr/bin/env bash
# Makes the Debian package with CPack and checks its contents and
# dependencies.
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
            ./usr/share/icons/hicolor/32x32/apps/varnokloader.png; do
    grep -q " $path\$" <<<"$contents" || fail "package lacks $path"
done
[ "$(dpkg-deb -f "$deb" Package)" = varnokloader ] || fail "package name"
echo "package $(basename "$deb") ok"
