#!/usr/bin/env bash
# Starts one Windows program under wine with a time limit: the emulator that
# CMake and CTest use for the cross-built programs.
#
#   wine-run.sh PROGRAM.exe [ARG]...
#
# Inside scripts/wine-sandbox.sh (its mark is in the private /dev) it runs
# wine directly, under the sandbox's running server. Outside, it goes
# through wine-sandbox.sh first (no COM ports), so no wine process ever sees
# this machine's serial devices. WINE_RUN_TIMEOUT sets the limit (default
# 300 s); running out of it gives exit status 124.
set -euo pipefail
limit=${WINE_RUN_TIMEOUT:-300}
if [ "${WINE_SANDBOX_INSIDE:-}" = 1 ] && [ -e /dev/.wine-sandbox ] && [ -n "${WINEPREFIX:-}" ]; then
    exec timeout -k 5 "$limit" wine "$@"
fi
exec "$(dirname "$(readlink -f "$0")")/wine-sandbox.sh" --timeout "$limit" -- \
    timeout -k 5 "$limit" wine "$@"
