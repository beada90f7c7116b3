#!/usr/bin/env bash
# Runs the window tests once more on a real X server: Xvfb with the openbox
# window manager. There the screen grab reads what the X server shows, so
# the test of the status painted during a blocking scan checks the real
# display, and centring, activation and the dialogs go through a window
# manager.
#
#   run_under_x.sh WINDOW_TESTS [gtest options]
#
# Exits 77 (skipped) when Xvfb or openbox is not installed.
set -euo pipefail

tests=${1:?usage: run_under_x.sh WINDOW_TESTS [gtest options]}
shift
for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

pids=()
workdir=$(mktemp -d)
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$workdir"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number. -noreset keeps it from
# resetting when a short-lived client (the xprop below) disconnects while
# openbox is connecting.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$workdir/display" 2>"$workdir/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$workdir/display" ] && break; sleep 0.1; done
[ -s "$workdir/display" ] || { echo "Xvfb did not start"; cat "$workdir/xvfb.log"; exit 1; }
DISPLAY=:$(head -n1 "$workdir/display")
export DISPLAY

openbox >"$workdir/openbox.log" 2>&1 &
pids+=($!)
wm_up=no
for _ in $(seq 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        wm_up=yes
        break
    fi
    sleep 0.1
done
# Without a window manager no window is ever activated: the results would
# say nothing about the program.
[ $wm_up = yes ] || { echo "openbox did not start"; cat "$workdir/openbox.log"; exit 1; }

export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$workdir
export XDG_CONFIG_HOME=$workdir  # the file dialog's settings stay here
"$tests" "$@"
