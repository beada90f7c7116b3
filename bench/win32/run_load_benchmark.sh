#!/usr/bin/env bash
# Runs the Windows edition's load benchmark under wine: four flowmeter-sim
# meters of the Linux build on pseudo-terminals, mapped to COM1 to COM4 in
# the wine sandbox, and load_benchmark_win.exe timing loads through the
# Win32 port layer. Prints the Linux figures of bench/load_benchmark beside
# them when that is built.
#
#   bench/win32/run_load_benchmark.sh [--build-win DIR] [--build DIR] [ROUNDS]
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
rounds=${1:-21}
bench=$build_win/bench/win32/load_benchmark_win.exe
sim=$build/src/sim/flowmeter-sim
for f in "$bench" "$sim"; do
    [ -x "$f" ] || { echo "run_load_benchmark: $f is missing; build it first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# The same four instruments as bench/load_benchmark, on COM1 to COM4.
meters=(
    "--type 7 --version 41 --serial 39303132"
    "--type 1 --version 70 --serial 39303132"
    "--type 5 --version 35 --serial 36323137"
    "--type 5 --version 35 --serial 36323137 --protocol net"
)
coms=()
for i in "${!meters[@]}"; do
    n=$((i + 1))
    # shellcheck disable=SC2086  # the options are words
    "$sim" ${meters[$i]} >"$work/sim$n.out" 2>"$work/sim$n.err" &
    pids+=($!)
    for _ in $(seq 1 100); do
        [ -s "$work/sim$n.out" ] && break
        sleep 0.05
    done
    pty=$(head -n 1 "$work/sim$n.out")
    [ -c "$pty" ] || { echo "run_load_benchmark: meter $n gave no terminal" >&2; exit 1; }
    coms+=(--com "$n=$pty")
done

cd "$work"
"$root/scripts/wine-sandbox.sh" --timeout 600 "${coms[@]}" -- \
    timeout -k 5 600 wine "$bench" "$rounds"
if [ -x "$build/bench/load_benchmark" ]; then
    echo "Linux edition, same meters:"
    "$build/bench/load_benchmark" "$rounds"
fi
