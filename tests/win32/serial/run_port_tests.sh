#!/usr/bin/env bash
# Runs the Win32 port layer's tests (win32_port_tests.exe) under wine against
# far ends on pseudo-terminals mapped to COM ports:
#   COM1 flowmeter-sim (when its Linux build is given), COM2 echo, COM3 silent,
#   COM4 hang-up on 0xEE, COM5 takes nothing; COM9 leads nowhere.
#
#   run_port_tests.sh PORT_TESTS_EXE [FLOWMETER_SIM] [GTEST_ARG]...
#
# Exit 77 (skip) when no wine sandbox can be had.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
exe=$1
sim=${2:-}
shift $(( $# >= 2 ? 2 : 1 ))

source "$root/tests/win32/wine_harness.sh" varnok-port-tests
harness_peers echo silent hangup stuck

coms=(--com "2=$(peer_path echo)" --com "3=$(peer_path silent)" --com "4=$(peer_path hangup)"
      --com "5=$(peer_path stuck)")
roles=(VARNOK_COM_ECHO=2 VARNOK_COM_SILENT=3 VARNOK_COM_HANGUP=4 VARNOK_COM_STUCK=5
       VARNOK_COM_MISSING=9)
if [ -n "$sim" ] && [ -x "$sim" ]; then
    harness_sim 1 "$sim"
    meter=$(head -n1 "$work/sim.txt")
    [ -n "$meter" ] || { echo "run_port_tests: flowmeter-sim did not start" >&2; exit 1; }
    coms+=(--com "1=$meter")
    roles+=(VARNOK_COM_METER=1)
else
    echo "run_port_tests: no flowmeter-sim at '$sim' (build the Linux edition): the meter test is skipped" >&2
fi

status=0
"$root/scripts/wine-sandbox.sh" "${coms[@]}" --timeout 240 -- \
    env "${roles[@]}" "$root/scripts/wine-run.sh" "$exe" "$@" || status=$?
exit "$status"
