#!/usr/bin/env bash
# Builds one commit twice and checks that both builds give the same bytes:
# the Debian package, the RPM package, VarnokLoader.exe, varnok.exe, the
# Windows zip and the installer.
#   scripts/reproducible-build.sh [--keep] [COMMIT]      (default: HEAD)
# The two builds differ in everything that must not matter: the folder
# (another depth and name, so another length of every path), the time
# (one after the other, minutes apart), the user (as root the second build
# runs as nobody; otherwise both run as you, and the script says so), the
# umask and the time zone. Each build takes the commit from a
# clone of its own and makes its packages as the README and
# packaging/win32/make-packages.sh say; the time stamps come from the
# commit's time (SOURCE_DATE_EPOCH, which each build reads from its clone).
# What differs is shown by diffoscope in build-reproducible/diffoscope/.
# The artefacts that are the same in both, with their SHA-256 sums
# (SHA256SUMS), stay in build-reproducible/artefacts/, the build logs beside
# them; --keep keeps both whole builds as well.
# Exit status: 0 all the same, 1 something differs or a build failed.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${REPRO_PACKAGES[@]}"

keep=0
if [ "${1:-}" = --keep ]; then
    keep=1
    shift
fi
commit=$(git -C "$ROOT_DIR" rev-parse --verify "${1:-HEAD}^{commit}")
work=$ROOT_DIR/build-reproducible
started=$SECONDS

# The artefacts, by name, as paths inside a build's clone (VERSION is put in
# once a build is configured).
artefacts=(
    "deb=build/varnokloader_VERSION_$(dpkg --print-architecture).deb"
    "rpm=build/varnokloader-VERSION-1.$(uname -m).rpm"
    "VarnokLoader.exe=build-win/src/win32/window/VarnokLoader.exe"
    "varnok.exe=build-win/src/win32/tool/varnok.exe"
    "zip=build-win/packages/VarnokLoader-VERSION-win64.zip"
    "installer=build-win/packages/VarnokLoader-VERSION-win64-setup.exe"
)

# One build, run inside its clone as its user: the programs and packages of
# both editions, as a release makes them (no tests: VARNOK_TESTS=OFF; cpack
# without building everything first: CMAKE_SKIP_INSTALL_ALL_DEPENDENCY),
# and the SHA256SUMS each writes beside its packages checked.
# Its output goes to build.log beside the clone.
# shellcheck disable=SC2016 # expanded by the build's own shell, in its clone
build_script='
set -euo pipefail
nice -n 10 cmake -S . -B build -DVARNOK_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
nice -n 10 cmake --build build -j"$(nproc)" --target VarnokLoader varnok package_docs
(cd build && nice -n 10 cpack -G DEB && nice -n 10 cpack -G RPM && sha256sum -c --strict SHA256SUMS)
nice -n 10 cmake --preset windows -DVARNOK_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
nice -n 10 cmake --build build-win -j"$(nproc)" --target VarnokLoader varnok
nice -n 10 packaging/win32/make-packages.sh build-win
(cd build-win/packages && sha256sum -c --strict SHA256SUMS)
'

# build NAME FOLDER USER UMASK TZ: clones the commit into FOLDER and builds
# it there as USER ("" for the caller).
build() {
    local name=$1 folder=$2 user=$3 mask=$4 zone=$5
    local home=$work/$name/home
    mkdir -p "$home" "$(dirname "$folder")"
    git clone --quiet --no-checkout "$ROOT_DIR" "$folder"
    git -C "$folder" checkout --quiet --detach "$commit"
    local run=(env -i PATH="$PATH" HOME="$home" TZ="$zone" LANG=C.UTF-8 LC_ALL=C.UTF-8)
    if [ -n "$user" ]; then
        chown -R "$user:" "$work/$name"
        run=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups "${run[@]}")
    fi
    echo "=== $name: $(date -u '+%F %T') UTC, as $(id -un "${user:-$(id -u)}"), umask $mask, TZ=$zone, in $folder"
    local since=$SECONDS
    if ! (cd "$folder" && "${run[@]}" bash -c "umask $mask; $build_script") >"$work/$name/build.log" 2>&1; then
        tail -30 "$work/$name/build.log"
        echo "$name: the build failed (log: $work/$name/build.log)" >&2
        return 1
    fi
    echo "$name: built in $((SECONDS - since)) s"
}

rm -rf "$work"
mkdir -p "$work"
second_user=
if [ "$(id -u)" = 0 ]; then
    second_user=nobody
else
    echo "note: not root, so both builds run as $(id -un); a second user is not tried"
fi
build first "$work/first/varnokloader" "" 022 UTC
build second "$work/second/a/much/deeper/folder/VarnokLoader-source" "$second_user" 002 Asia/Vladivostok

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/first/varnokloader/build/CMakeCache.txt")
mkdir -p "$work/diffoscope" "$work/artefacts"
differ=()
sums=()
printf '%-18s %10s  %s\n' artefact bytes result
for entry in "${artefacts[@]}"; do
    name=${entry%%=*}
    path=${entry#*=}
    path=${path//VERSION/$version}
    one=$work/first/varnokloader/$path
    two=$work/second/a/much/deeper/folder/VarnokLoader-source/$path
    if [ ! -f "$one" ] || [ ! -f "$two" ]; then
        printf '%-18s %10s  %s\n' "$name" - "missing: $path"
        differ+=("$name")
        continue
    fi
    if cmp -s "$one" "$two"; then
        printf '%-18s %10s  %s\n' "$name" "$(stat -c %s "$one")" "identical, sha256 $(sha256sum "$one" | cut -c1-16)..."
        cp "$one" "$work/artefacts/"
        sums+=("$(sha256sum "$one" | sed "s|  .*|  $(basename "$one")|")")
    else
        report=$work/diffoscope/$name.txt
        timeout 600 diffoscope --text "$report" "$one" "$two" >/dev/null 2>&1 || true
        printf '%-18s %10s  %s\n' "$name" "$(stat -c %s "$one")" "DIFFERS (diffoscope: $report)"
        differ+=("$name")
    fi
done
printf '%s\n' "${sums[@]}" >"$work/artefacts/SHA256SUMS"
echo "double build of $(git -C "$ROOT_DIR" rev-parse --short "$commit"): $((SECONDS - started)) s"

if [ "$keep" = 0 ]; then
    # The builds go; the logs, the reports and the sums stay.
    for name in first second; do
        find "$work/$name" -mindepth 1 -maxdepth 1 ! -name build.log -exec rm -rf {} +
    done
fi
if [ ${#differ[@]} -ne 0 ]; then
    echo "FAILED: not reproducible: ${differ[*]}" >&2
    exit 1
fi
echo "reproducible: every artefact is the same in both builds"
