#!/usr/bin/env bash
# Runs varnok.exe under wine against flowmeter-sim on COM1 and a silent far
# end on COM17 (a port number the window never scans), both pseudo-terminals
# mapped in the prefix's registry, and checks what it prints and its exit
# statuses (check_varnok_win.py, run inside the wine sandbox).
#
#   run_varnok_tests.sh VARNOK_EXE FLOWMETER_SIM MAKE_SAMPLE_FILES
#
# Exit 77 (skip) when no wine sandbox can be had or the Linux build is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
exe=$1 sim=$2 samples=$3
for f in "$sim" "$samples"; do
    [ -x "$f" ] || { echo "run_varnok_tests: no $f (build the Linux edition)" >&2; exit 77; }
done

work=$(mktemp -d /tmp/varnok-win-tests.XXXXXX)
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

mkfifo "$work/peers.in"
python3 "$root/tests/win32/serial/pty_peers.py" silent <"$work/peers.in" >"$work/peers.txt" &
peer_pid=$!
exec {hold}>"$work/peers.in"
"$sim" --log "$work/meter.log" >"$work/sim.txt" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
    grep -q '^ready$' "$work/peers.txt" 2>/dev/null && [ -s "$work/sim.txt" ] && break
    sleep 0.1
done
silent=$(awk '$1 == "silent" { print $2 }' "$work/peers.txt")
meter=$(head -n1 "$work/sim.txt")
if [ -z "$silent" ] || [ -z "$meter" ]; then
    echo "run_varnok_tests: the far ends did not start" >&2
    exit 1
fi
"$samples" "$work" >/dev/null

status=0
"$root/scripts/wine-sandbox.sh" --com "1=$meter" --com "17=$silent" --timeout 240 -- \
    python3 "$here/check_varnok_win.py" "$root/scripts/wine-run.sh" "$exe" "$work" || status=$?
exec {hold}>&-
exit "$status"
