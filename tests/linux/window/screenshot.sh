#!/usr/bin/env bash
# Shows the program's window on a virtual X display with a window manager and
# takes screenshots, so that fonts, Cyrillic text, colours, the icons and the
# caption can be looked at.
#
#   tests/linux/window/screenshot.sh BUILD_DIR [OUT_DIR]
#
# Needs Xvfb, openbox, imagemagick (import), xdotool and xprop. Pictures go to
# OUT_DIR (default BUILD_DIR/screenshots), never into the source tree.
#
# The real program scans the machine's serial devices. It runs here in a
# private mount namespace where /dev/ttyS* are /dev/null: not terminals, so
# every port is refused and no real port (ttyS0 may be the system console)
# is ever opened. The other pictures come from window_demo on a fake line.
set -euo pipefail

build=$(cd "${1:?usage: screenshot.sh BUILD_DIR [OUT_DIR]}" && pwd)
out=${2:-$build/screenshots}
mkdir -p "$out"
program=$build/src/linux/window/VarnokLoader
demo=$build/tests/linux/window/window_demo
caption='Загрузка параметров расходомера'

display_no=${DISPLAY_NO:-99}
export DISPLAY=:$display_no
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

Xvfb "$DISPLAY" -noreset -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# Waits for the window and prints its X properties.
wait_window() {
    local id=""
    for _ in $(seq 100); do
        id=$(xdotool search --name "$caption" 2>/dev/null | head -n1) && [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "no window" >&2; return 1; }
    xprop -id "$id" _NET_WM_NAME WM_CLASS _NET_WM_ALLOWED_ACTIONS | sed 's/^/  /'
    xwininfo -id "$id" | grep -E 'Width|Height|Absolute' | sed 's/^ */  /'
}

shot() { import -window root "$out/$1.png"; echo "  -> $out/$1.png"; }

# Runs one program, takes pictures at the given delays (seconds after the
# window appeared), then ends it.
run() {
    local name=$1 delays=$2; shift 2
    echo "$name: $*"
    "$@" >"$out/$name.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    wait_window
    local t=0 d
    for d in $delays; do sleep "$(awk -v a="$d" -v b="$t" 'BEGIN { print a - b }')"; t=$d; shot "$name-$d"; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

if [ -x "$program" ]; then
    # The inner shell expands its own variables:
    # shellcheck disable=SC2016
    run program "1.5" unshare -m bash -c '
        for d in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
            [ -e "$d" ] && mount --bind /dev/null "$d"
        done
        exec "$0"' "$program"
fi
run scanning "1 4" "$demo" --slow 150
run connected "1" "$demo" --instrument 3
run question "1.5" "$demo" --instrument 3 --ask 'Текущее и архивные значения объема будут безвозвратно потеряны.\n\rОТМЕНИТЬ СТИРАНИЕ?'
run file-error "1.5" "$demo" --instrument 3 --file-error 'File not found.'

# The file dialog: a name typed for a missing file is taken, and the next
# opening offers it again.
echo "file-dialog: $demo --instrument 3 --choose 2"
(cd /tmp && "$demo" --instrument 3 --choose 2 >"$out/file-dialog.log" 2>&1) &
pid=$!
pids+=("$pid")
sleep 2
shot file-dialog-open
xdotool type --delay 20 "no-such-file.tbl"
xdotool key Return
sleep 1
shot file-dialog-again
xdotool key Escape
sleep 0.5
shot file-dialog-cancelled
kill "$pid" 2>/dev/null || true
