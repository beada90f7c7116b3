#!/usr/bin/env bash
# Installs what is missing, checks the format, builds and runs every test in
# three builds (presets of CMakePresets.json), runs clang-tidy, then the
# Windows edition's tests under wine:
#   program    build/           the program and all its tests, window and package included
#   sanitize   build-sanitize/  the Qt-free core, the simulator and their tests again,
#                               with AddressSanitizer and UndefinedBehaviorSanitizer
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

# A build and its tests, from one preset.
run_suite() {
    local preset=$1 dir=$2
    echo "=== $preset ==="
    summaries+=("$preset=$dir/ctest-junit.xml")
    if ! build_project "$preset"; then
        failed+=("$preset (build)")
        return
    fi
    (cd "$ROOT_DIR" && ctest --preset "$preset" -j"$(nproc)" \
        --output-junit "$dir/ctest-junit.xml" "${ctest_args[@]}") || failed+=("$preset")
}

echo "=== format ==="
"$ROOT_DIR/scripts/format.sh" --check && echo "format: every C++ file is formatted" ||
    failed+=("format (run scripts/format.sh)")

run_suite program "$BUILD_DIR"
echo "=== clang-tidy ==="
"$ROOT_DIR/scripts/tidy.sh" "$BUILD_DIR" || failed+=("clang-tidy")
run_suite sanitize "$ROOT_DIR/build-sanitize"
run_suite fuzz "$ROOT_DIR/build-fuzz"

# --- Windows edition: built with mingw-w64, tested under wine -----------------
# (scripts/test-windows.sh; build-win/, wine prefix in build-win/wine-prefix)
echo "=== windows ==="
windows_status=0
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

[ ${#failed[@]} -eq 0 ] || echo "FAILED: ${failed[*]}" >&2
# Last: per build the passed, failed and skipped tests, then "N passed, N failed".
python3 "$ROOT_DIR/scripts/test-summary.py" --since "$summary_since" --filter "$*" "${summaries[@]}" &&
    [ ${#failed[@]} -eq 0 ]
