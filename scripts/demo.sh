# shellcheck shell=bash
# Sourced by run.sh for --demo: plays a simulated flow meter on a
# pseudo-terminal, writes sample files made for it, and starts the window
# with port 1 led to that terminal. Arguments are flowmeter-sim's instrument
# options; without any, a type-7 table instrument (version 41, serial 9012).
#
# The demo ends when its window is closed or on Ctrl+C; either way the
# simulator is stopped and the exit status is 0.

DEMO_SIM_PID=""

# Stops the simulator, if it still runs, and waits for it.
stop_demo_sim() {
    [ -n "$DEMO_SIM_PID" ] || return 0
    kill "$DEMO_SIM_PID" 2>/dev/null || true
    wait "$DEMO_SIM_PID" 2>/dev/null || true
    DEMO_SIM_PID=""
}

run_demo() {
    local demo_dir=$BUILD_DIR/demo
    local options=("$@")
    [ ${#options[@]} -gt 0 ] || options=(--type 7 --version 41 --serial 39303132)

    mkdir -p "$demo_dir"
    "$BUILD_DIR/src/sim/make-sample-files" "$demo_dir" "${options[@]}"

    local sim_out=$demo_dir/flowmeter-sim.out
    # flowmeter-sim appends to its log; each demo starts a log of its own.
    rm -f "$demo_dir/meter.log" "$sim_out"
    trap stop_demo_sim EXIT
    # Ctrl+C reaches the window and this script alike: the window ends, and
    # so does the demo, without an error.
    trap 'exit 0' INT TERM
    "$BUILD_DIR/src/sim/flowmeter-sim" "${options[@]}" --log "$demo_dir/meter.log" >"$sim_out" &
    DEMO_SIM_PID=$!
    local terminal=""
    for _ in $(seq 50); do
        terminal=$(head -n1 "$sim_out" 2>/dev/null || true)
        [ -n "$terminal" ] && break
        sleep 0.1
    done
    [ -n "$terminal" ] || { echo "flowmeter-sim did not start" >&2; exit 1; }

    echo "Simulated instrument: ${options[*]} on $terminal"
    echo "Sample files in $demo_dir: table.tbl, table-broken.tbl, params.par, params-broken.par"
    echo "What the instrument receives is logged in $demo_dir/meter.log"
    echo "Close the window (or press Ctrl+C here) to end the demo."
    # The file dialog starts in the folder of the sample files.
    local status=0
    (cd "$demo_dir" && exec "$BUILD_DIR/src/linux/window/VarnokLoaderDemo" "$terminal") || status=$?
    stop_demo_sim
    return "$status"
}
