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
summaries=()  # NAME=JUNIT_FILE of each build, for scripts/test-summary.py
summary_since=$(date +%s)
run_suite() {
    local name=$1 dir=$2
    shift 2
    echo "=== $name ==="
    summaries+=("$name=$dir/ctest-junit.xml")
    if ! build_project "$dir" "${configure[@]}"; then
        failed+=("$name (build)")
        return
    fi
    (cd "$dir" && ctest --output-on-failure -j"$(nproc)" "${ctest_args[@]}") || failed+=("$name")
}

ctest_args=(--output-junit ctest-junit.xml "$@")
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
run_suite "program" "$BUILD_DIR"
configure=(-DCMAKE_BUILD_TYPE=Debug -DVARNOK_CORE_ONLY=ON -DVARNOK_SANITIZE=ON)
run_suite "sanitizers" "$ROOT_DIR/build-sanitize"
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++)
run_suite "fuzz smoke" "$ROOT_DIR/build-fuzz"

[ ${#failed[@]} -eq 0 ] || echo "FAILED: ${failed[*]}" >&2
# Last: per build the passed, failed and skipped tests, then "N passed, N failed".
python3 "$ROOT_DIR/scripts/test-summary.py" --since "$summary_since" --filter "$*" "${summaries[@]}" &&
    [ ${#failed[@]} -eq 0 ]
