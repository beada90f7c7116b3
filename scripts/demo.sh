# Sourced by run.sh for --demo: plays a simulated flow meter on a
# pseudo-terminal, writes sample files made for it, and starts the window
# with port 1 led to that terminal. Arguments are flowmeter-sim's instrument
# options; without any, a type-7 table instrument (version 41, serial 9012).

run_demo() {
    local demo_dir=$BUILD_DIR/demo
    local options=("$@")
    [ ${#options[@]} -gt 0 ] || options=(--type 7 --version 41 --serial 39303132)

    mkdir -p "$demo_dir"
    "$BUILD_DIR/src/sim/make-sample-files" "$demo_dir" "${options[@]}"

    local sim_out=$demo_dir/flowmeter-sim.out
    "$BUILD_DIR/src/sim/flowmeter-sim" "${options[@]}" --log "$demo_dir/meter.log" >"$sim_out" &
    local sim_pid=$!
    trap 'kill $sim_pid 2>/dev/null || true' EXIT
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
    # The file dialog starts in the folder of the sample files.
    (cd "$demo_dir" && "$BUILD_DIR/src/window/VarnokLoaderDemo" "$terminal")
}
