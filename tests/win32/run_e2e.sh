#!/usr/bin/env bash
# End-to-end tests of the Windows edition: the real VarnokLoader.exe under
# wine on a virtual X display, simulated meters of the Linux build behind its
# COM ports, driven by win-driver.exe and real X input.
#
#   tests/win32/run_e2e.sh [--build-win DIR] [--build DIR] [SCENARIO]...
#
# DIR defaults: build-win (the Windows build) and build (the Linux build,
# for flowmeter-sim and make-sample-files). Screenshots and logs go to
# build-win/e2e-screenshots/. Exit status 77 means skipped (no wine, no X
# tools, no mount namespace, or a build missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_win=$root/build-win
build=$root/build
while [ $# -gt 0 ]; do
    case "$1" in
        --build-win) build_win=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        *) break ;;
    esac
done
# Debian's own Python: the scripts need only its standard library.
exec /usr/bin/python3 -B "$root/tests/win32/e2e/win_e2e.py" \
    --program "$build_win/src/win32/window/VarnokLoader.exe" \
    --driver "$build_win/tests/win32/e2e/win-driver.exe" \
    --sim "$build/src/sim/flowmeter-sim" \
    --samples "$build/src/sim/make-sample-files" \
    --sandbox "$root/scripts/wine-sandbox.sh" \
    --out "$build_win/e2e-screenshots" \
    "$@"
