#!/usr/bin/env bash
# Builds the Windows edition (preset "windows", in build-win/) and runs its
# tests under wine:
#   1. in one wine sandbox, with one wine server for the whole run: every
#      ctest test of build-win but those that need a wine session of their
#      own (labels wine-session and packaging): the core's tests, the Win32
#      file layer, the port layer's pure parts, the window's own tests;
#   2. the tests with labels wine-session and packaging, each in a sandbox of
#      its own with COM ports mapped to pseudo-terminals: the Win32 port layer
#      against far ends and flowmeter-sim (from the Linux build in build/),
#      the installer;
#   3. the end-to-end tests of VarnokLoader.exe (tests/win32/run_e2e.sh).
# Each test program is one ctest test; arguments go to both ctest runs (for
# example -R files_tests). The wine prefix
# is kept in build-win/wine-prefix and reused. Exit status 77: skipped (no
# private mount namespace can be had here, so no wine is started at all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build_win=$root/build-win

if ! unshare -m true 2>/dev/null; then
    echo "test-windows: SKIP: no private mount namespace here (needs root); wine is never run outside one" >&2
    exit 77
fi

source "$root/scripts/setup.sh"
build_project windows

failed=()
status=0
scripts/wine-sandbox.sh --timeout 900 -- \
    ctest --test-dir "$build_win" --output-on-failure -j2 -LE 'wine-session|packaging' \
        --output-junit "$build_win/ctest-junit.xml" "$@" ||
    status=$?
[ "$status" = 0 ] || failed+=("tests in one wine session ($status)")

status=0
ctest --test-dir "$build_win" --output-on-failure -L 'wine-session|packaging' \
    --output-junit "$build_win/ctest-junit-sessions.xml" "$@" || status=$?
[ "$status" = 0 ] || failed+=("tests with wine sessions of their own ($status)")

if [ -x tests/win32/run_e2e.sh ] && [ $# -eq 0 ]; then
    status=0
    tests/win32/run_e2e.sh --build-win "$build_win" --build "$root/build" || status=$?
    case $status in
        0) ;;
        77) echo "test-windows: end-to-end tests skipped" >&2 ;;
        *) failed+=("end-to-end ($status)") ;;
    esac
fi

if [ ${#failed[@]} -gt 0 ]; then
    echo "test-windows: FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "test-windows: all Windows tests passed."
