#!/usr/bin/env bash
# Runs a command under wine, safely: inside a private mount namespace whose
# /dev holds no serial device of this machine (wine would otherwise give
# /dev/ttyS0, the system console, a COM number), with the COM ports mapped
# only to the pseudo-terminals named on the command line.
#
#   wine-sandbox.sh [--prefix DIR] [--com N=/dev/pts/K]... [--display]
#                   [--timeout SECONDS] -- COMMAND [ARG]...
#
#   --prefix DIR    the wine prefix (default: $WINEPREFIX, else
#                   build-win/wine-prefix of this tree); made on first use
#   --com N=PTY     COM port N (1 to 255) leads to the pseudo-terminal PTY;
#                   repeat for more ports; no other COM port exists
#   --display       the command shows windows: the wine server is started
#                   with the caller's DISPLAY (setup itself runs without one)
#   --timeout S     time limit of the command (default 600 s)
#
# COMMAND runs inside the namespace with WINEPREFIX, WINEDEBUG=-all and
# WINEDLLOVERRIDES set and the prefix's wine server already running (kept
# running until COMMAND ends, so every wine start inside it is quick). It may
# be wine itself or a script that calls `wine` several times; for a bounded
# wine start inside, use scripts/wine-run.sh. The exit status is COMMAND's
# (124 when its time ran out). At the end the prefix's server is stopped.
#
# Steps, each with its own time limit: a server of the prefix left running is
# stopped; the first time, `wineboot -i` on null streams makes the prefix
# (~30 s); the key HKLM\Software\Wine\Ports is written into the prefix's
# registry file, while no server runs, to hold exactly the given ports; the
# old dosdevices/comN links are removed; the server is started again
# (wineboot, ~3 s) and makes its links afresh; every comN link is then checked
# to lead to a given pseudo-terminal, and the command is refused (exit 3)
# otherwise. Setting WINE_SANDBOX_TRACE=1 prints how long each step took.
#
# The command keeps the caller's working folder. Runs of the same prefix take
# turns (a lock next to the prefix); a run cannot be started from inside
# another (exit 2): inside, start programs with wine or wine-run.sh. Needs
# root or a user allowed to make mount namespaces; exits with 77 (skip) when
# no namespace can be had.
set -euo pipefail

script=$(readlink -f "$0")
root_dir=$(cd "$(dirname "$script")/.." && pwd)

usage() {
    sed -n '7,16p' "$script" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

prefix=${WINEPREFIX:-$root_dir/build-win/wine-prefix}
coms=()
display=0
limit=600
while [ $# -gt 0 ]; do
    case "$1" in
        --prefix) prefix=$2; shift 2 ;;
        --com) coms+=("$2"); shift 2 ;;
        --display) display=1; shift ;;
        --timeout) limit=$2; shift 2 ;;
        --) shift; break ;;
        *) usage ;;
    esac
done
[ $# -gt 0 ] || { echo "wine-sandbox: no command" >&2; usage; }

# Check the port list before anything starts.
declare -A com_target=()
for c in "${coms[@]}"; do
    n=${c%%=*}
    target=${c#*=}
    if ! [[ "$n" =~ ^([1-9][0-9]?|1[0-9][0-9]|2[0-4][0-9]|25[0-5])$ ]] || [ "$n" = "$c" ]; then
        echo "wine-sandbox: bad --com '$c' (want N=/dev/pts/K, N from 1 to 255)" >&2
        exit 2
    fi
    if ! [[ "$target" =~ ^/dev/pts/[0-9]+$ ]] || [ ! -c "$target" ]; then
        echo "wine-sandbox: COM$n must lead to a pseudo-terminal /dev/pts/K, not '$target'" >&2
        exit 2
    fi
    [ -z "${com_target[$n]:-}" ] || { echo "wine-sandbox: COM$n given twice" >&2; exit 2; }
    com_target[$n]=$target
done

if [ "${WINE_SANDBOX_STAGE:-}" != inner ]; then
    if [ -e /dev/.wine-sandbox ]; then
        echo "wine-sandbox: already inside a wine sandbox; run the command there directly" >&2
        exit 2
    fi
    command -v wine >/dev/null || { echo "wine-sandbox: wine is not installed" >&2; exit 77; }
    if ! unshare -m true 2>/dev/null; then
        echo "wine-sandbox: SKIP: cannot make a private mount namespace here (needs root)" >&2
        exit 77
    fi
    mkdir -p "$(dirname "$prefix")"
    prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
    args=(--prefix "$prefix" --timeout "$limit")
    for c in "${coms[@]}"; do args+=(--com "$c"); done
    [ "$display" = 1 ] && args+=(--display)
    # One run of a prefix at a time: wait up to 15 minutes for the lock.
    # unshare keeps the caller's working folder.
    # The lock is held by flock itself, not passed on (-o): a process of the
    # run that outlived it would hold it for ever.
    WINE_SANDBOX_STAGE=inner WINE_SANDBOX_CALLER_DIR=$PWD exec flock -o -w 900 "$prefix.lock" \
        unshare -m --propagation private "$script" "${args[@]}" -- "$@"
fi

# --- Inside the namespace ---------------------------------------------------
cd "${WINE_SANDBOX_CALLER_DIR:-/}"
unset WINE_SANDBOX_STAGE WINE_SANDBOX_CALLER_DIR

# A new /dev on a tmpfs: the basic devices and the pseudo-terminals only. No
# ttyS*, ttyUSB*, ttyACM* or any other device of the machine is reachable.
stage=$(mktemp -d /tmp/wine-sandbox.XXXXXX)
mount -t tmpfs -o mode=755 tmpfs "$stage"
for n in null zero full random urandom tty; do
    touch "$stage/$n"
    mount --bind "/dev/$n" "$stage/$n"
done
mkdir "$stage/pts" "$stage/shm"
mount --bind /dev/pts "$stage/pts"
mount -t tmpfs -o mode=1777 tmpfs "$stage/shm"
ln -s pts/ptmx "$stage/ptmx"
ln -s /proc/self/fd "$stage/fd"
ln -s /proc/self/fd/0 "$stage/stdin"
ln -s /proc/self/fd/1 "$stage/stdout"
ln -s /proc/self/fd/2 "$stage/stderr"
touch "$stage/.wine-sandbox"  # scripts/wine-run.sh looks for this mark
mount --move "$stage" /dev
rmdir "$stage" 2>/dev/null || true
for d in /dev/ttyS0 /dev/ttyS1 /dev/ttyUSB0 /dev/ttyACM0; do
    [ ! -e "$d" ] || { echo "wine-sandbox: $d is still reachable; refusing" >&2; exit 3; }
done

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINE_SANDBOX_INSIDE=1
caller_display=${DISPLAY:-}
unset DISPLAY WAYLAND_DISPLAY

quiet() {
    local t0=$SECONDS rc=0
    "$@" </dev/null >/dev/null 2>&1 || rc=$?
    [ -z "${WINE_SANDBOX_TRACE:-}" ] || echo "wine-sandbox: $* took $((SECONDS - t0)) s" >&2
    return $rc
}
# A wine step with a time limit; its helpers inherit no stream of ours.
step() {
    local secs=$1
    shift
    quiet timeout -k 5 "$secs" "$@"
}
stop_server() {
    step 30 wineserver -k || true
    step 30 wineserver -w || true
}
# Every process in this private mount namespace was started from inside it,
# by this run. A wine process that was starting while its server went away
# can be left waiting for ever on a pipe of its own (seen on a busy machine
# with winedevice.exe): after the server has stopped, whatever is left of
# them but this script is ended, by its process id.
# shellcheck disable=SC2317  # called by the EXIT trap below
end_leftovers() {
    local proc pid left=()
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [ "$pid" != $$ ] && [ "$proc/ns/mnt" -ef /proc/$$/ns/mnt ] && left+=("$pid")
    done
    [ ${#left[@]} -gt 0 ] || return 0
    echo "wine-sandbox: ending ${#left[@]} process(es) left after the server stopped: ${left[*]}" >&2
    kill -TERM "${left[@]}" 2>/dev/null || true
    sleep 1
    kill -KILL "${left[@]}" 2>/dev/null || true
}
trap 'stop_server; end_leftovers' EXIT

# A server of this prefix left from an earlier run is stopped: the port map
# below must come into force with a fresh start.
stop_server
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-sandbox: making the wine prefix $WINEPREFIX (once, about 10 s)" >&2
    step 300 wineboot -i || { echo "wine-sandbox: wineboot -i failed" >&2; exit 3; }
fi

# Exactly the given COM ports, nothing left from an earlier run: the key is
# written into the registry file while no server runs (quicker than wine's
# reg.exe, ~3 s a call), and the links wine made last time are removed.
stop_server
system_reg=$WINEPREFIX/system.reg
awk -v now="$(date +%s)" -v ports="$(for n in "${!com_target[@]}"; do
        printf '"COM%s"="%s"\n' "$n" "${com_target[$n]}"; done)" '
    /^\[/ { skipping = (tolower($1) == "[software\\\\wine\\\\ports]") }
    !skipping { print }
    END { printf "\n[Software\\\\Wine\\\\Ports] %s\n%s", now, ports }
' "$system_reg" >"$system_reg.new"
mv "$system_reg.new" "$system_reg"
rm -f "$WINEPREFIX"/dosdevices/com[0-9]*

# Start the server again (with the display when windows are wanted) and keep
# it running while the command runs.
if [ "$display" = 1 ]; then
    [ -n "$caller_display" ] || { echo "wine-sandbox: --display without DISPLAY" >&2; exit 2; }
    export DISPLAY=$caller_display
fi
step 30 wineserver -p || true
step 120 wineboot || { echo "wine-sandbox: wineboot failed" >&2; exit 3; }

# wine's mount manager makes the links as it starts, which may be after
# wineboot has returned on a busy machine: each given port's link is waited
# for (at most 30 s) before they are all checked.
links_made() {
    local n
    for n in "${!com_target[@]}"; do
        [ -L "$WINEPREFIX/dosdevices/com$n" ] || return 1
    done
}
waited=0
until links_made || [ "$waited" -ge 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
done

# Every comN link must lead to a given pseudo-terminal, and every given port
# must have its link.
bad=0
for link in "$WINEPREFIX"/dosdevices/com*; do
    [ -e "$link" ] || [ -L "$link" ] || continue
    name=$(basename "$link")
    n=${name#com}
    n=${n%%:*}
    want=${com_target[$n]:-}
    got=$(readlink "$link" || true)
    if [ -z "$want" ] || [ "$got" != "$want" ]; then
        echo "wine-sandbox: $name leads to '$got', which is not a given port; refusing" >&2
        bad=1
    fi
done
for n in "${!com_target[@]}"; do
    if [ "$(readlink "$WINEPREFIX/dosdevices/com$n" || true)" != "${com_target[$n]}" ]; then
        echo "wine-sandbox: com$n does not lead to ${com_target[$n]}; refusing" >&2
        bad=1
    fi
done
[ "$bad" = 0 ] || exit 3

status=0
timeout -k 10 "$limit" "$@" || status=$?
[ "$status" != 124 ] || echo "wine-sandbox: the command ran out of time (its own limit or the $limit s)" >&2
exit "$status"
