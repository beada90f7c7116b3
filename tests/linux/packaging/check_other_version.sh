#!/usr/bin/env bash
# A build configured with another version reports it everywhere: varnok
# --version, the window's caption text (frontend/Version.h), both manual
# pages and the Windows readme. The version is set through CMake's hook
# for the project (CMAKE_PROJECT_VarnokLoader_INCLUDE), as a release would
# change the one line of project(); a core-only build, unoptimised, kept in
# WORK_DIR between runs so that a run rebuilds only what changed.
#   check_other_version.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/other-version.cmake" <<'CMAKE'
set(PROJECT_VERSION 9.8.7)
set(PROJECT_VERSION_MAJOR 9)
set(PROJECT_VERSION_MINOR 8)
set(PROJECT_VERSION_PATCH 7)
set(CMAKE_PROJECT_VERSION 9.8.7)
CMAKE
rm -f "$work/build/src/linux/tool/varnok"
cmake -S "$source_dir" -B "$work/build" -DVARNOK_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE=-O0 \
    -DCMAKE_PROJECT_VarnokLoader_INCLUDE="$work/other-version.cmake" >/dev/null

# varnok --version names the version, the commit the source stands at and
# the build date: SOURCE_DATE_EPOCH when the build is given one, else the
# commit's date (UTC, whatever the builder's time zone: the builds run in
# UTC+10, where the last second of 14 November 2023 is already the 15th).
# Each build recompiles only the identity.
varnok=$work/build/src/linux/tool/varnok
commit=unknown
if head=$(git -C "$source_dir" rev-parse --short=12 HEAD 2>/dev/null); then
    commit=$head
    [ -z "$(git --no-optional-locks -C "$source_dir" status --porcelain --untracked-files=no)" ] ||
        commit=$head-modified
    commit_date=$(TZ=UTC git -C "$source_dir" log -1 --format=%cd --date=format-local:%Y-%m-%d)
fi
while read -r epoch date; do
    [ "$date" != commit ] || date=${commit_date:-$(date -u +%F)}
    if [ "$epoch" = - ]; then
        env -u SOURCE_DATE_EPOCH TZ=Asia/Vladivostok cmake --build "$work/build" -j2 --target varnok >/dev/null
    else
        SOURCE_DATE_EPOCH=$epoch TZ=Asia/Vladivostok cmake --build "$work/build" -j2 --target varnok >/dev/null
    fi
    expected="varnok 9.8.7 (commit $commit, built $date)"
    [ "$("$varnok" --version)" = "$expected" ] ||
        fail "SOURCE_DATE_EPOCH=$epoch: varnok --version says «$("$varnok" --version)», not «$expected»"
    json=$("$varnok" --version --json)
    python3 -c 'import json, sys
v = json.loads(sys.argv[1])
sys.exit(0 if [v["version"], v["commit"], v["build_date"]] == sys.argv[2:] else 1)' \
        "$json" 9.8.7 "$commit" "$date" || fail "SOURCE_DATE_EPOCH=$epoch: varnok --version --json: $json"
    echo "SOURCE_DATE_EPOCH=$epoch: $expected"
done <<'CASES'
1700000000 2023-11-14
1700006399 2023-11-14
- commit
CASES
grep -q '#define VARNOK_VERSION "9.8.7"' "$work/build/include/frontend/Version.h" ||
    fail "the windows' version header"
for page in VarnokLoader.1 varnok.1; do
    head -1 "$work/build/packaging/$page" | grep -q '"VarnokLoader 9.8.7"' ||
        fail "$page: $(head -1 "$work/build/packaging/$page")"
done
head -1 "$work/build/packaging/win32/readme.txt" | grep -q '^VarnokLoader 9.8.7 ' ||
    fail "readme.txt: $(head -1 "$work/build/packaging/win32/readme.txt")"
# A source folder that is no git checkout names no commit, even inside
# another checkout (as this work folder usually is): its date is
# SOURCE_DATE_EPOCH's.
rm -rf "$work/plain-source"
mkdir -p "$work/plain-source"
SOURCE_DATE_EPOCH=1700000000 cmake -DSOURCE_DIR="$work/plain-source" -DOUTPUT="$work/plain-identity.inc" \
    -P "$source_dir/cmake/BuildIdentity.cmake"
if ! grep -qx '#define VARNOK_COMMIT "unknown"' "$work/plain-identity.inc" ||
        ! grep -qx '#define VARNOK_BUILD_DATE "2023-11-14"' "$work/plain-identity.inc"; then
    fail "a source folder outside git: $(grep define "$work/plain-identity.inc")"
fi
echo "a source folder outside git: commit unknown, built 2023-11-14"
if grep -rq '2\.3' "$work/build/packaging" "$work/build/include"; then
    fail "the old version is still written somewhere: $(grep -rl '2\.3' "$work/build/packaging" "$work/build/include")"
fi
echo "9.8.7 everywhere"
