#!/usr/bin/env bash
# Runs scripts/test-summary.py on what ctest reports for a scratch project
# with a passing, a failing and two skipped tests, and for a filter that
# selects nothing, and checks every line of the summary.
#   check_test_summary.sh TEST_SUMMARY_PY
set -euo pipefail
summary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(scratch NONE)
enable_testing()
add_test(NAME passes COMMAND true)
add_test(NAME fails COMMAND false)
add_test(NAME script_skip COMMAND sh -c "echo 'skipped: Xvfb is not installed'; exit 77")
set_tests_properties(script_skip PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME gtest_skip COMMAND sh -c "echo 'a.cpp:3: Skipped'; echo 'needs root'; echo '[  SKIPPED ] A.b'")
set_tests_properties(gtest_skip PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
CMAKE
cmake -S "$work" -B "$work/b" >/dev/null
since=$(date +%s)
(cd "$work/b" && { ctest --output-junit all.xml >/dev/null 2>&1 || true; })
(cd "$work/b" && ctest --output-junit none.xml -R no-such-test >/dev/null 2>&1)

fail() { echo "FAIL: $*" >&2; printf '%s\n' "$out" >&2; exit 1; }
status=0
out=$(python3 "$summary" --since "$since" --filter "-R x" "first=$work/b/all.xml" \
      "filtered=$work/b/none.xml" "unbuilt=$work/b/missing.xml") || status=$?
echo "$out"
expected="=== Summary ===
first     1 passed, 1 failed, 2 skipped
    failed: fails
    skipped (1): Xvfb is not installed: script_skip
    skipped (1): needs root: gtest_skip
filtered  no test selected (-R x)
unbuilt   no test ran (the build failed)
1 passed, 1 failed"
[ "$out" = "$expected" ] || fail "unexpected summary; expected:
$expected"
[ $status = 1 ] || fail "exit status $status with a failed test"

# Everything passing (the skipped tests aside) gives status 0.
(cd "$work/b" && ctest --output-junit good.xml -R 'passes|skip' >/dev/null 2>&1)
python3 "$summary" --since "$since" "good=$work/b/good.xml" >/dev/null || fail "a passing build gave status $?"
# Nothing selected anywhere is no success.
if python3 "$summary" --since "$since" "filtered=$work/b/none.xml" >/dev/null; then
    fail "a run that selected no test gave status 0"
fi
echo "test summary ok"
