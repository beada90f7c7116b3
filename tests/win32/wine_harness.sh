# shellcheck shell=bash
# The opening of the scripts that run a test under wine against far ends on
# pseudo-terminals (serial/run_port_tests.sh, tool/run_varnok_tests.sh,
# tool/run_batch_win.sh): a work folder of their own, the far ends started in
# the background, and at the script's exit every far end ended by its PID and
# the work folder removed.
#
#   source "$root/tests/win32/wine_harness.sh" PREFIX
#
# Sets work (a new folder /tmp/PREFIX.XXXXXX) and harness_name (the script's
# name, leading its messages).
harness_name=$(basename "$0" .sh)
harness_peers_py=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/serial/pty_peers.py
work=$(mktemp -d "/tmp/$1.XXXXXX")
harness_pids=()
harness_hold=

# shellcheck disable=SC2317  # run by the EXIT trap
harness_cleanup() {
    local pid
    [ -z "$harness_hold" ] || exec {harness_hold}>&-
    for pid in "${harness_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${harness_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap harness_cleanup EXIT

# Starts the far ends of tests/win32/serial/pty_peers.py in the given roles
# and waits until they are ready; they live as long as the script holds
# their standard input. peer_path ROLE then gives each one's terminal.
harness_peers() {
    mkfifo "$work/peers.in"
    python3 "$harness_peers_py" "$@" <"$work/peers.in" >"$work/peers.txt" &
    harness_pids+=("$!")
    exec {harness_hold}>"$work/peers.in"
    for _ in $(seq 100); do
        grep -q '^ready$' "$work/peers.txt" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "$harness_name: the far ends did not start" >&2
    exit 1
}

peer_path() { awk -v r="$1" '$1 == r { print $2 }' "$work/peers.txt"; }

# Starts flowmeter-sim (its path, then its options) and waits until it has
# printed COUNT terminal paths, one a line, into $work/sim.txt.
harness_sim() {
    local count=$1
    shift
    "$@" >"$work/sim.txt" 2>"$work/sim.err" &
    harness_pids+=("$!")
    for _ in $(seq 100); do
        [ "$(wc -l <"$work/sim.txt")" -ge "$count" ] && return 0
        sleep 0.1
    done
    echo "$harness_name: the simulator did not start: $(cat "$work/sim.err")" >&2
    exit 1
}
