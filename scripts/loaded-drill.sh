#!/usr/bin/env bash
# The end-to-end tests of both editions, again and again, on a machine whose
# cores are all kept busy (stress-ng --cpu), as they are on a loaded build
# machine; at the end the count of passes and failures per test.
#
#   scripts/loaded-drill.sh [--rounds N] [--linux-only | --windows-only]
#
# N defaults to 10. Builds what the tests need first (build/ and build-win/,
# as ./test.sh does). Each round runs the Linux e2e tests (ctest -L e2e, as
# ./test.sh runs them), the companion's program tests (varnok_program) and
# the guests on the real serial drivers (ctest -L vm), and then the Windows
# ones (tests/win32/run_e2e.sh).
# The logs of every round are kept in build/loaded-drill/round-N/. Exit
# status 0 when every run of every test passed. It takes long (about a quarter
# of an hour a round) and is not part of ./test.sh.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

rounds=10
editions=(linux windows)
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift 2 ;;
        --linux-only) editions=(linux); shift ;;
        --windows-only) editions=(windows); shift ;;
        *) echo "usage: $0 [--rounds N] [--linux-only | --windows-only]" >&2; exit 2 ;;
    esac
done

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${DRILL_PACKAGES[@]}"
build_project program VarnokLoader flowmeter-sim make-sample-files varnok read_error_shim \
    vm_port_tests vm_load_tests
if [[ " ${editions[*]} " == *" windows "* ]]; then
    ensure_packages "${WINDOWS_PACKAGES[@]}"
    build_project windows VarnokLoader win-driver
fi

drill_dir=$BUILD_DIR/loaded-drill
rm -rf "$drill_dir"
mkdir -p "$drill_dir"
results=$drill_dir/results.txt  # one "TEST passed|FAILED" line per run
: >"$results"

# Every core busy for the whole drill; ended by its own process id.
stress-ng --cpu "$(nproc)" --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null || true' EXIT

for round in $(seq 1 "$rounds"); do
    out=$drill_dir/round-$round
    mkdir -p "$out"
    echo "=== round $round of $rounds ($(date +%H:%M:%S)) ==="
    if [[ " ${editions[*]} " == *" linux "* ]]; then
        (cd "$ROOT_DIR" && ctest --preset program -L e2e -j"$(nproc)" \
            --output-on-failure --output-junit "$out/linux.xml") >"$out/linux.log" 2>&1 || true
        (cd "$ROOT_DIR" && ctest --preset program -R '^(varnok_program|vm_.*)$' \
            --output-on-failure --output-junit "$out/companion.xml") >"$out/companion.log" 2>&1 ||
            true
        python3 - "$out/linux.xml" "$out/companion.xml" >"$out/linux.results" <<'EOF'
import sys
import xml.etree.ElementTree as ET
cases = [c for path in sys.argv[1:] for c in ET.parse(path).getroot().iter("testcase")]
for case in cases:
    status = case.get("status", "run")
    word = {"run": "passed", "fail": "FAILED", "notrun": "skipped"}.get(status, status)
    if case.find("failure") is not None:
        word = "FAILED"
    elif case.find("skipped") is not None:
        word = "skipped"
    print(f"linux/{case.get('name')} {word}")
EOF
        cat "$out/linux.results" >>"$results"
        # The screenshots and logs of the failed tests, kept per round.
        while read -r failed; do
            cp -r "$BUILD_DIR/e2e-screenshots/$failed" "$out/linux-$failed" 2>/dev/null || true
        done < <(sed -n -E 's/^linux\/e2e_([a-z_0-9]+) FAILED$/\1/p' "$out/linux.results")
    fi
    if [[ " ${editions[*]} " == *" windows "* ]]; then
        "$ROOT_DIR/tests/win32/run_e2e.sh" >"$out/windows.log" 2>&1 || true
        sed -n -E 's/^([a-z_0-9]+): (passed|FAILED|skipped)$/windows\/\1 \2/p' \
            "$out/windows.log" >>"$results"
        # The screenshots and logs of the failed scenarios, kept per round.
        while read -r failed; do
            cp -r "$ROOT_DIR/build-win/e2e-screenshots/$failed" "$out/windows-$failed" 2>/dev/null || true
        done < <(sed -n -E 's/^([a-z_0-9]+): FAILED$/\1/p' "$out/windows.log")
    fi
    grep " FAILED$" "$results" | sed "s/^/  so far: /" | sort | uniq -c || true
done

echo "=== loaded drill: $rounds rounds, $(nproc) cores kept busy ==="
python3 - "$results" <<'EOF'
import collections
import sys
counts = collections.defaultdict(collections.Counter)
for line in open(sys.argv[1]):
    test, word = line.split()
    counts[test][word] += 1
width = max((len(t) for t in counts), default=4)
print(f"{'test':<{width}}  passed  failed  skipped")
for test in sorted(counts):
    c = counts[test]
    print(f"{test:<{width}}  {c['passed']:6}  {c['FAILED']:6}  {c['skipped']:7}")
total = collections.Counter()
for c in counts.values():
    total.update(c)
print(f"{'all':<{width}}  {total['passed']:6}  {total['FAILED']:6}  {total['skipped']:7}")
sys.exit(1 if total["FAILED"] else 0)
EOF
