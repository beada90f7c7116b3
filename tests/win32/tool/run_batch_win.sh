#!/usr/bin/env bash
# Runs varnok.exe batch under wine on a bench of four simulated meters (one
# flowmeter-sim, a pseudo-terminal per meter, lines paced like 9600-baud
# lines) on COM1 to COM4, mapped in the prefix's registry inside the wine
# sandbox, and checks the loads, the record and the JSON
# (check_batch_win.py, run inside the sandbox).
#
#   run_batch_win.sh VARNOK_EXE FLOWMETER_SIM MAKE_SAMPLE_FILES
#
# Exit 77 (skip) when no wine sandbox can be had or the Linux build is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
exe=$1 sim=$2 samples=$3
for f in "$sim" "$samples"; do
    [ -x "$f" ] || { echo "run_batch_win: no $f (build the Linux edition)" >&2; exit 77; }
done

source "$root/tests/win32/wine_harness.sh" varnok-win-batch
chmod 755 "$work"

# The meters: COM1 and COM3 table meters, COM2 a parameter meter, COM4 a
# table meter that refuses the load with a wrong final answer.
specs=(
    "type=7,version=41,serial=31303031"
    "type=5,version=40,serial=31303032"
    "type=7,version=41,serial=31303033"
    "type=7,version=41,serial=31303034,final-reply=3F"
)
mkdir "$work/files"
args=(--pace 9600)
for i in 1 2 3 4; do
    spec=${specs[$((i - 1))]}
    args+=(--meter "$spec,log=$work/com$i.log,images=$work/com$i.img")
    identity=()
    IFS=, read -r -a parts <<<"$spec"
    for part in "${parts[@]:0:3}"; do identity+=("--${part%%=*}" "${part#*=}"); done
    "$samples" "$work/samples$i" "${identity[@]}" >/dev/null
    if [ "$i" = 2 ]; then
        cp "$work/samples$i/params.par" "$work/files/meter-$i.par"
    else
        cp "$work/samples$i/table.tbl" "$work/files/meter-$i.tbl"
    fi
done
harness_sim 4 "$sim" "${args[@]}"
mapfile -t terminals <"$work/sim.txt"
if [ "${#terminals[@]}" -ne 4 ]; then
    echo "run_batch_win: the simulator did not start: $(cat "$work/sim.err")" >&2
    exit 1
fi

coms=()
for i in 1 2 3 4; do coms+=(--com "$i=${terminals[$((i - 1))]}"); done
status=0
"$root/scripts/wine-sandbox.sh" "${coms[@]}" --timeout 240 -- \
    python3 -B "$here/check_batch_win.py" "$root/scripts/wine-run.sh" "$exe" "$work" || status=$?
exit "$status"
