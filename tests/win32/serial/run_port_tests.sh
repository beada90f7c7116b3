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

work=$(mktemp -d /tmp/varnok-port-tests.XXXXXX)
peer_pid=
sim_pid=
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    [ -z "$peer_pid" ] || kill "$peer_pid" 2>/dev/null || true
    [ -z "$sim_pid" ] || wait "$sim_pid" 2>/dev/null || true
    [ -z "$peer_pid" ] || wait "$peer_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The far ends live as long as this script holds their standard input.
mkfifo "$work/peers.in"
python3 "$here/pty_peers.py" echo silent hangup stuck <"$work/peers.in" >"$work/peers.txt" &
peer_pid=$!
exec {hold}>"$work/peers.in"
for _ in $(seq 100); do
    grep -q '^ready$' "$work/peers.txt" 2>/dev/null && break
    sleep 0.1
done
grep -q '^ready$' "$work/peers.txt" || { echo "run_port_tests: the far ends did not start" >&2; exit 1; }
path_of() { awk -v r="$1" '$1 == r { print $2 }' "$work/peers.txt"; }

coms=(--com "2=$(path_of echo)" --com "3=$(path_of silent)" --com "4=$(path_of hangup)"
      --com "5=$(path_of stuck)")
roles=(VARNOK_COM_ECHO=2 VARNOK_COM_SILENT=3 VARNOK_COM_HANGUP=4 VARNOK_COM_STUCK=5
       VARNOK_COM_MISSING=9)
if [ -n "$sim" ] && [ -x "$sim" ]; then
    "$sim" >"$work/sim.txt" 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/sim.txt" ] && break
        sleep 0.1
    done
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
exec {hold}>&-
exit "$status"
