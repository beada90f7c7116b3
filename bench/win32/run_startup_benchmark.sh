#!/usr/bin/env bash
# Runs the Windows edition's start-up benchmark under wine: a private Xvfb
# with openbox, the wine sandbox (no COM port at all, so the window's scan
# finds nothing at once) and startup_benchmark --windows timing
# VarnokLoader.exe against an empty Win32 window of the same build, launched
# in turn.
#
#   bench/win32/run_startup_benchmark.sh [--build-win DIR] [--build DIR] [LAUNCHES]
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
launches=${1:-}  # none: the benchmark's own default
bench=$build/bench/startup_benchmark
program=$build_win/src/win32/window/VarnokLoader.exe
empty=$build_win/bench/win32/empty_win32_window.exe
for f in "$bench" "$program" "$empty"; do
    [ -e "$f" ] || { echo "run_startup_benchmark: $f is missing; build it first" >&2; exit 1; }
done
for tool in Xvfb openbox xprop wine; do
    command -v "$tool" >/dev/null || { echo "run_startup_benchmark: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb with a black root window (the benchmark sees a window's first paint
# as its pixels turning from black), on a display number it picks itself.
Xvfb -displayfd 3 -br -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
unset DBUS_SESSION_BUS_ADDRESS

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    { echo "openbox did not start" >&2; exit 1; }

cd "$work"
"$root/scripts/wine-sandbox.sh" --display --timeout 900 -- \
    timeout -k 5 900 "$bench" --windows "$program" "$empty" ${launches:+"$launches"}
