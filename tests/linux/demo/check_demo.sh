#!/usr/bin/env bash
# Runs ./run.sh --demo three times on the X display of run_under_x.sh and
# ends it as a user would: Alt+F4, the window's close button, Ctrl+C in the
# terminal (SIGINT to the whole foreground process group). Each time the
# demo must exit with status 0, without an error message, and stop its
# flowmeter-sim; and each run starts a fresh meter.log.
#   check_demo.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
root=$1
build=$2
command -v xdotool >/dev/null || { echo "skipped: xdotool is not installed"; exit 77; }
log=$build/demo/meter.log
work=$(mktemp -d)
demo_pid=""
cleanup() {
    # Only what this script started, by its process group.
    [ -z "$demo_pid" ] || kill -TERM -- "-$demo_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- demo output:" >&2
    cat "$work/out" >&2 || true
    exit 1
}

wait_for() {  # wait_for SECONDS WHAT COMMAND...
    local seconds=$1 what=$2
    shift 2
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    fail "no $what within $seconds s"
}

demo_window() { xdotool search --onlyvisible --name '^Загрузка параметров расходомера' 2>/dev/null | head -n1; }
has_window() { [ -n "$(demo_window)" ]; }
# The simulator has answered the window's identification probe.
meter_answered() { [ -s "$log" ] && grep -q ' out ' "$log"; }

# Closes the demo window (or interrupts the demo) as a user would.
#   close_demo HOW WINDOW
close_demo() {
    local how=$1 window=$2
    case $how in
        alt-f4)
            # The window manager turns Alt+F4 into a close request for the
            # window it has focused: wait until that is the demo's window.
            xdotool windowactivate --sync "$window"
            wait_for 5 "focus on the demo window" has_focus "$window"
            xdotool key --delay 40 alt+F4 ;;
        close-button)
            # openbox draws the close button at the right end of the title
            # bar, about 11 pixels left of the window's right edge and above
            # its top.
            local info x y width
            info=$(xwininfo -id "$window")
            x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
            y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
            width=$(sed -n 's/^ *Width: *//p' <<<"$info")
            xdotool mousemove $((x + width - 11)) $((y - 11)) click 1 ;;
        ctrl-c)
            kill -INT -- "-$demo_pid" ;;
    esac
}
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# True once run.sh has ended, within SECONDS.
demo_ends_within() {
    local _
    for _ in $(seq $(($1 * 10))); do
        kill -0 "$demo_pid" 2>/dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$demo_pid" 2>/dev/null
}

run_and_close() {
    local how=$1
    mkdir -p "$build/demo"
    echo "a line of an earlier demo" >"$log"
    # Its own process group, as a terminal gives a command it runs, and
    # Ctrl+C's signal not ignored (as this script's background jobs have it).
    BUILD_DIR="$build" python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execv(sys.argv[1], sys.argv[1:])' "$root/run.sh" --demo >"$work/out" 2>&1 &
    demo_pid=$!
    wait_for 60 "demo window" has_window
    wait_for 20 "answer of the simulated meter" meter_answered
    grep -q 'earlier demo' "$log" && fail "$how: meter.log still holds the earlier demo's lines"
    local sim_pid
    sim_pid=$(ps -o pid= -o comm= --ppid "$demo_pid" | awk '$2 == "flowmeter-sim" { print $1 }')
    [ -n "$sim_pid" ] || fail "$how: no flowmeter-sim under run.sh"
    sleep 0.5

    close_demo "$how" "$(demo_window)"
    local status=0
    if ! demo_ends_within 10; then
        [ "$how" != ctrl-c ] || fail "$how: the demo still runs 10 s after SIGINT: $(ps -o pid=,stat=,args= -g "$demo_pid")"
        # A synthetic key or click can go astray on a loaded machine (the
        # window manager had not yet taken the focus it reported); a user
        # would close the window again. The demo must still end cleanly.
        has_window || fail "$how: the window is gone but the demo still runs: $(ps -o pid=,stat=,args= -g "$demo_pid")"
        echo "note: $how: the window is still open 10 s later; closing it once more"
        close_demo "$how" "$(demo_window)"
        demo_ends_within 10 ||
            fail "$how: the demo still runs 20 s later; window open: $(has_window && echo yes || echo no); processes: $(ps -o pid=,stat=,args= -g "$demo_pid")"
    fi
    wait "$demo_pid" || status=$?
    demo_pid=""
    [ "$status" = 0 ] || fail "$how: the demo ended with status $status"
    # An error message, not a name that holds the word (the varnok_file_error target).
    if grep -qi -e 'unbound variable' -e 'error:' -e '^error' -e 'Traceback' "$work/out"; then
        fail "$how: the demo printed an error"
    fi
    kill -0 "$sim_pid" 2>/dev/null && { kill "$sim_pid"; fail "$how: flowmeter-sim still runs"; }
    has_window && fail "$how: the demo window is still open"
    echo "$how: demo ended with status 0, flowmeter-sim stopped"
}

run_and_close alt-f4
run_and_close close-button
run_and_close ctrl-c
