#!/usr/bin/env bash
# Installs what is missing, checks the format and the scripts (shellcheck,
# pyflakes), builds and runs every test in three builds (presets of
# CMakePresets.json), then the Windows edition's tests under wine with the
# guests on the real serial drivers beside them, and last clang-tidy over
# both editions:
#   program    build/           the program and all its tests, window and package included
#   sanitize   build-sanitize/  the Qt-free core, varnok, the simulator and their tests again,
#                               with AddressSanitizer and UndefinedBehaviorSanitizer (clang)
#   fuzz       build-fuzz/      the fuzz targets (clang, libFuzzer), each run briefly
#   windows    build-win/       the Windows edition (mingw-w64), its tests under wine
# Every build treats warnings as errors. Arguments go to every ctest run (for
# example -R Table). Everything runs even when a step fails; the run ends
# with one summary, and the exit status says whether everything passed.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" \
    "${CHECK_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${VM_PACKAGES[@]}"

failed=()
ctest_args=("$@")
summaries=()  # NAME=JUNIT_FILE of each build, for scripts/test-summary.py
summary_since=$(date +%s)
timings=()    # "STEP N s" of each step, shown at the end
step_name=

# Starts the next step; the time of the one before is kept for the end.
step() {
    [ -z "$step_name" ] || timings+=("$step_name $((SECONDS - step_start)) s")
    step_name=$1
    step_start=$SECONDS
    [ -z "$step_name" ] || echo "=== $step_name ==="
}

# A build and its tests, from one preset; a third argument is a command to
# run between the two, further ones go to its ctest.
run_suite() {
    local preset=$1 dir=$2 after_build=${3:-}
    local more_args=("${@:4}")
    step "$preset"
    summaries+=("$preset=$dir/ctest-junit.xml")
    if ! build_project "$preset"; then
        failed+=("$preset (build)")
        return
    fi
    [ -z "$after_build" ] || "$after_build"
    (cd "$ROOT_DIR" && ctest --preset "$preset" -j"$(nproc)" "${more_args[@]}" \
        --output-junit "$dir/ctest-junit.xml" "${ctest_args[@]}") || failed+=("$preset")
}

# clang-tidy needs the program build's compile database and generated sources,
# the sanitizer build's compile database for the unit tests (which the
# program build leaves out; configured here, before tidy starts), and for the
# Windows files build-win's compile database (a configure makes it; the
# first one also builds GoogleTest for Windows). Both run at the
# lowest priority beside the steps that follow, on the processor time that
# their tests leave while they wait on lines and timers, and the result is
# taken at the end.
# The configure holds a lock on build-win until it ends, and the Windows step
# takes it first, so the two never configure that folder at once.
tidy_pid=
tidy_log=$BUILD_DIR/clang-tidy.log
win_configure_lock=$BUILD_DIR/build-win-configure.lock
start_tidy() {
    local lock_fd
    exec {lock_fd}>"$win_configure_lock"
    flock "$lock_fd"
    : >"$tidy_log"
    (cd "$ROOT_DIR" && cmake --preset sanitize >/dev/null 2>&1) ||
        echo "clang-tidy: build-sanitize could not be configured; the unit tests are left out" >"$tidy_log"
    (
        cd "$ROOT_DIR"
        nice -n 19 cmake --preset windows >/dev/null 2>&1 ||
            echo "clang-tidy: build-win could not be configured; its files are left out"
        exec {lock_fd}>&-
        nice -n 19 scripts/tidy.sh "$BUILD_DIR" "$ROOT_DIR/build-win" "$ROOT_DIR/build-sanitize"
    ) >>"$tidy_log" 2>&1 &
    tidy_pid=$!
    exec {lock_fd}>&-
    tidy_since=$SECONDS
}

step format
"$ROOT_DIR/scripts/format.sh" --check && echo "format: every C++ file is formatted" ||
    failed+=("format (run scripts/format.sh)")
step scripts
"$ROOT_DIR/scripts/lint-scripts.sh" || failed+=("scripts (shellcheck, pyflakes)")

run_suite program "$BUILD_DIR" start_tidy -LE vm
run_suite sanitize "$ROOT_DIR/build-sanitize"
run_suite fuzz "$ROOT_DIR/build-fuzz"

# The real serial drivers in emulated guests (label vm) keep the processor
# busy, while the Windows edition's tests under wine mostly wait for their
# windows, lines and time-outs: the guests run beside those tests, at a lower
# priority, so that a wine window always has the processor when it needs it
# and the guests take what is left. Not beside the Linux window tests or a
# build: there the two would starve each other. Their output is shown once
# they end.
vm_pid=
vm_log=$BUILD_DIR/vm-tests.log
start_vm_tests() {
    [ -f "$BUILD_DIR/CTestTestfile.cmake" ] || return 0
    summaries+=("vm=$BUILD_DIR/ctest-junit-vm.xml")
    (cd "$ROOT_DIR" && nice -n 5 ctest --preset program -j"$(nproc)" -L vm \
        --output-junit "$BUILD_DIR/ctest-junit-vm.xml" "${ctest_args[@]}") >"$vm_log" 2>&1 &
    vm_pid=$!
    vm_since=$SECONDS
}

# --- Windows edition: built with mingw-w64, tested under wine -----------------
# (scripts/test-windows.sh; build-win/, wine prefix in build-win/wine-prefix)
step windows
windows_status=0
[ ! -e "$win_configure_lock" ] || flock "$win_configure_lock" true
# Built first, so that the guests start beside its tests only; where wine
# cannot run here, test-windows.sh says so and builds nothing.
if unshare -m true 2>/dev/null; then
    build_project windows || true
fi
start_vm_tests
"$ROOT_DIR/scripts/test-windows.sh" "${ctest_args[@]}" || windows_status=$?
# Its two ctest runs: the tests in one wine session, and those that map COM
# ports to pseudo-terminals in sessions of their own.
[ "$windows_status" = 77 ] ||
    summaries+=("windows=$ROOT_DIR/build-win/ctest-junit.xml"
                "windows-com=$ROOT_DIR/build-win/ctest-junit-sessions.xml")
case $windows_status in
    0) ;;
    77) echo "windows: skipped (no private mount namespace for wine here)" ;;
    *) failed+=("windows") ;;
esac
# --- end of the Windows edition ----------------------------------------------

step vm
if [ -n "$vm_pid" ]; then
    wait "$vm_pid" || failed+=("vm")
    cat "$vm_log"
    echo "vm: $((SECONDS - vm_since)) s since the guests started beside the Windows tests"
fi

# Over src/ and tests/ with the program build's compile database, and over the
# Windows edition's files with build-win's (started after the program build).
step clang-tidy
if [ -z "$tidy_pid" ]; then
    failed+=("clang-tidy (no program build to check)")
else
    wait "$tidy_pid" || failed+=("clang-tidy")
    cat "$tidy_log"
    echo "clang-tidy: $((SECONDS - tidy_since)) s since it started beside the other steps"
fi

step ""
(IFS=,; echo "time per step:${timings[*]/#/ }; in all $SECONDS s")
[ ${#failed[@]} -eq 0 ] || echo "FAILED: ${failed[*]}" >&2
# Last: per build the passed, failed and skipped tests, then "N passed, N failed".
python3 "$ROOT_DIR/scripts/test-summary.py" --since "$summary_since" --filter "$*" "${summaries[@]}" &&
    [ ${#failed[@]} -eq 0 ]
