#!/usr/bin/env bash
# Installs what is missing, checks the format, builds and runs every test in
# three builds (presets of CMakePresets.json), then runs clang-tidy:
#   program    build/           the program and all its tests, window and package included
#   sanitize   build-sanitize/  the Qt-free core, the simulator and their tests again,
#                               with AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz       build-fuzz/      the fuzz targets (clang, libFuzzer), each run briefly
# Every build treats warnings as errors. Arguments go to every ctest run (for
# example -R Table). Everything runs even when a step fails; the exit status
# says whether everything passed.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" \
    "${CHECK_PACKAGES[@]}"

failed=()
ctest_args=("$@")

# A build and its tests, from one preset.
run_suite() {
    local preset=$1
    echo "=== $preset ==="
    if ! build_project "$preset"; then
        failed+=("$preset (build)")
        return
    fi
    (cd "$ROOT_DIR" && ctest --preset "$preset" -j"$(nproc)" "${ctest_args[@]}") ||
        failed+=("$preset")
}

echo "=== format ==="
"$ROOT_DIR/scripts/format.sh" --check && echo "format: every C++ file is formatted" ||
    failed+=("format (run scripts/format.sh)")

run_suite program
echo "=== clang-tidy ==="
"$ROOT_DIR/scripts/tidy.sh" "$BUILD_DIR" || failed+=("clang-tidy")
run_suite sanitize
run_suite fuzz

# --- Windows edition: built with mingw-w64, tested under wine -----------------
# (scripts/test-windows.sh; build-win/, wine prefix in build-win/wine-prefix)
echo "=== windows ==="
ensure_packages "${WINDOWS_PACKAGES[@]}"
windows_status=0
"$ROOT_DIR/scripts/test-windows.sh" "${ctest_args[@]}" || windows_status=$?
case $windows_status in
    0) ;;
    77) echo "windows: skipped (no private mount namespace for wine here)" ;;
    *) failed+=("windows") ;;
esac
# --- end of the Windows edition ----------------------------------------------

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "All test suites passed."
