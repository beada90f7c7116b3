#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, in three builds:
#   build/           the program and all its tests, window and package included
#   build-sanitize/  the Qt-free core, the simulator and their tests again,
#                    with AddressSanitizer and UndefinedBehaviorSanitizer
#   build-fuzz/      the fuzz targets (clang, libFuzzer), each run briefly
# Arguments go to every ctest run (for example -R Table). All three run even
# when one fails; the exit status says whether everything passed.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

failed=()
run_suite() {
    local name=$1 dir=$2
    shift 2
    echo "=== $name ==="
    if ! build_project "$dir" "${configure[@]}"; then
        failed+=("$name (build)")
        return
    fi
    (cd "$dir" && ctest --output-on-failure -j"$(nproc)" "${ctest_args[@]}") || failed+=("$name")
}

ctest_args=("$@")
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
run_suite "program" "$BUILD_DIR"
configure=(-DCMAKE_BUILD_TYPE=Debug -DVARNOK_CORE_ONLY=ON -DVARNOK_SANITIZE=ON)
run_suite "sanitizers" "$ROOT_DIR/build-sanitize"
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++)
run_suite "fuzz smoke" "$ROOT_DIR/build-fuzz"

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
