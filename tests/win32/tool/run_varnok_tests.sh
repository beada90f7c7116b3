#!/usr/bin/env bash
# Runs varnok.exe under wine against flowmeter-sim's meters on COM1 and COM20
# and a silent far end on COM17 (port numbers the window never scans), all
# pseudo-terminals mapped in the prefix's registry, and a third meter behind
# ser2net on loopback (RFC 2217), and checks what it prints and its exit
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

source "$root/tests/win32/wine_harness.sh" varnok-win-tests
harness_peers silent
harness_sim 3 "$sim" --meter "log=$work/meter.log" --meter "log=$work/com20.log" \
    --meter "log=$work/network.log"
silent=$(peer_path silent)
meter=$(sed -n 1p "$work/sim.txt")
com20=$(sed -n 2p "$work/sim.txt")
network=$(sed -n 3p "$work/sim.txt")
if [ -z "$silent" ] || [ -z "$meter" ] || [ -z "$com20" ] || [ -z "$network" ]; then
    echo "run_varnok_tests: the far ends did not start" >&2
    exit 1
fi
"$samples" "$work" >/dev/null

# ser2net on loopback serving the third meter; ended by its PID with the
# harness's other far ends.
network_port=
if command -v ser2net >/dev/null; then
    network_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    printf '%s\n' "connection: &meter" \
        "  accepter: telnet(rfc2217),tcp,127.0.0.1,$network_port" \
        "  connector: serialdev,$network,9600n82,local" \
        "  options:" "    chardelay: false" >"$work/ser2net.yaml"
    ser2net -n -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >/dev/null 2>&1 &
    harness_pids+=("$!")
    for _ in $(seq 100); do
        python3 -c "import socket, sys; sys.exit(socket.socket().connect_ex(('127.0.0.1', $network_port)))" && break
        sleep 0.1
    done
fi

status=0
"$root/scripts/wine-sandbox.sh" --com "1=$meter" --com "17=$silent" --com "20=$com20" \
    --timeout 240 -- \
    python3 -B "$here/check_varnok_win.py" "$root/scripts/wine-run.sh" "$exe" "$work" \
    "$network_port" || status=$?
exit "$status"
