#!/usr/bin/env bash
# Installs what is missing, checks the format and the scripts (shellcheck,
# pyflakes), builds and runs every test in three builds (presets of
# CMakePresets.json), the guests on the real serial drivers, and beside them
# all, from the end of the program build on, the Windows edition's build and
# its tests under wine and clang-tidy over both editions:
#   program    build/           the program and the tests of its binaries end to end,
#                               window, package and guests included
#   sanitize   build-sanitize/  the Qt-free core, varnok, the simulator and their unit tests,
#                               with AddressSanitizer and UndefinedBehaviorSanitizer (clang)
#   fuzz       build-fuzz/      the fuzz targets (clang, libFuzzer), each run briefly
#   windows    build-win/       the Windows edition (mingw-w64), its tests under wine
# Every build treats warnings as errors. Arguments go to every ctest run (for
# example -R Table). Everything runs even when a step fails; the run ends
# with one summary, and the exit status says whether everything passed.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" \
    "${CHECK_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${VM_PACKAGES[@]}" "${REPRO_PACKAGES[@]}"

failed=()
ctest_args=("$@")
summaries=()  # NAME=JUNIT_FILE of each build, for scripts/test-summary.py
summary_since=$(date +%s)
timings=()    # "STEP N s" of each step, shown at the end
step_name=

# Starts the next step; the time of the one before is kept for the end. A
# step that ran beside the others sets step_beside to its own time first.
step_beside=
step() {
    if [ -n "$step_beside" ]; then
        timings+=("$step_name $step_beside s beside the others, $((SECONDS - step_start)) s after them")
    elif [ -n "$step_name" ]; then
        timings+=("$step_name $((SECONDS - step_start)) s")
    fi
    step_beside=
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

# The Windows edition's build and its tests under wine (scripts/test-windows.sh;
# build-win/, wine prefix in build-win/wine-prefix) run beside the Linux steps
# from the end of the program build on (the wine tests use its simulator and
# tools): they mostly wait for their windows, lines and time-outs, and the
# Linux builds and tests take the processor meanwhile. Its output is shown
# after the Linux steps.
windows_pid=
windows_log=$BUILD_DIR/windows-tests.log
start_windows() {
    (
        since=$SECONDS
        # The background configure of build-win for clang-tidy ends first.
        [ ! -e "$win_configure_lock" ] || flock "$win_configure_lock" true
        status=0
        "$ROOT_DIR/scripts/test-windows.sh" "${ctest_args[@]}" || status=$?
        echo "windows: $((SECONDS - since)) s beside the Linux steps"
        exit "$status"
    ) >"$windows_log" 2>&1 &
    windows_pid=$!
}

# The compilers run at a lower priority than the tests beside them.
export BUILD_NICE=10

step format
"$ROOT_DIR/scripts/format.sh" --check && echo "format: every C++ file is formatted" ||
    failed+=("format (run scripts/format.sh)")
step scripts
"$ROOT_DIR/scripts/lint-scripts.sh" || failed+=("scripts (shellcheck, pyflakes)")

after_program_build() {
    start_tidy
    start_windows
}
run_suite program "$BUILD_DIR" after_program_build -LE vm
# Without a program build the Windows step still runs.
[ -n "$windows_pid" ] || start_windows
run_suite sanitize "$ROOT_DIR/build-sanitize"
run_suite fuzz "$ROOT_DIR/build-fuzz"

# The real serial drivers in emulated guests (label vm) keep the processor
# busy: they run once the Linux window tests are over (beside them the two
# would starve each other), at a lower priority than the Windows tests that
# may still run beside them, so that a wine window has the processor when it
# needs it and the guests take what is left.
step vm
if [ -f "$BUILD_DIR/CTestTestfile.cmake" ]; then
    summaries+=("vm=$BUILD_DIR/ctest-junit-vm.xml")
    (cd "$ROOT_DIR" && nice -n 5 ctest --preset program -j"$(nproc)" -L vm \
        --output-junit "$BUILD_DIR/ctest-junit-vm.xml" "${ctest_args[@]}") || failed+=("vm")
fi

# The Windows edition's step, which ran beside the steps above: its output,
# its time and its result.
step windows
if [ -n "$windows_pid" ]; then
    windows_status=0
    wait "$windows_pid" || windows_status=$?
    cat "$windows_log"
    step_beside=$(sed -n 's/^windows: \([0-9]*\) s beside the Linux steps$/\1/p' "$windows_log")
    # Its two ctest runs: the tests in one wine session, and those that map
    # COM ports to pseudo-terminals in sessions of their own.
    [ "$windows_status" = 77 ] ||
        summaries+=("windows=$ROOT_DIR/build-win/ctest-junit.xml"
                    "windows-com=$ROOT_DIR/build-win/ctest-junit-sessions.xml")
    case $windows_status in
        0) ;;
        77) echo "windows: skipped (no private mount namespace for wine here)" ;;
        *) failed+=("windows") ;;
    esac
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
    step_beside=$((SECONDS - tidy_since))
fi

step ""
(IFS=,; echo "time per step:${timings[*]/#/ }; in all $SECONDS s")
[ ${#failed[@]} -eq 0 ] || echo "FAILED: ${failed[*]}" >&2
# Last: per build the passed, failed and skipped tests, then "N passed, N failed".
python3 "$ROOT_DIR/scripts/test-summary.py" --since "$summary_since" --filter "$*" "${summaries[@]}" &&
    [ ${#failed[@]} -eq 0 ]
