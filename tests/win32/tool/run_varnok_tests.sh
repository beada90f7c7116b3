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

source "$root/tests/win32/wine_harness.sh" varnok-win-tests
harness_peers silent
harness_sim 1 "$sim" --log "$work/meter.log"
silent=$(peer_path silent)
meter=$(head -n1 "$work/sim.txt")
if [ -z "$silent" ] || [ -z "$meter" ]; then
    echo "run_varnok_tests: the far ends did not start" >&2
    exit 1
fi
"$samples" "$work" >/dev/null

status=0
"$root/scripts/wine-sandbox.sh" --com "1=$meter" --com "17=$silent" --timeout 240 -- \
    python3 -B "$here/check_varnok_win.py" "$root/scripts/wine-run.sh" "$exe" "$work" || status=$?
exit "$status"
