#!/usr/bin/env python3
"""Sums up the ctest runs of ./test.sh, one line per build and one over all.

    test-summary.py [--since EPOCH] [--filter TEXT] NAME=JUNIT_FILE...

Each JUNIT_FILE is what `ctest --output-junit` wrote for the build NAME. A
file older than EPOCH (the start of this ./test.sh) or missing means that
build ran no tests this time (it did not build). A build where ctest's
arguments selected no test says so rather than counting as passed. The
last line reads "N passed, N failed" over all builds.

Exit status: 0 when no test failed, every build ran and at least one test
passed; 1 otherwise.
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

# The output lines that give a skip's reason: "...: skipped: REASON" from
# our scripts, "Skipped" followed by the reason from GoogleTest.
SCRIPT_SKIP = re.compile(r"\bskipped:\s*(.+)", re.IGNORECASE)


def skip_reason(case):
    out = (case.findtext("system-out") or "").splitlines()
    for line in out:
        m = SCRIPT_SKIP.search(line)
        if m:
            return m.group(1).strip()
    for i, line in enumerate(out):
        if line.rstrip().endswith(": Skipped") and i + 1 < len(out) and out[i + 1].strip():
            return out[i + 1].strip()
    skipped = case.find("skipped")
    message = skipped.get("message") if skipped is not None else ""
    return message or "no reason given"


def read_build(path, since):
    """(passed, failed, {reason: [tests]}) or None when no results are there."""
    if not os.path.exists(path) or os.path.getmtime(path) < since:
        return None
    passed, failed, skips = 0, [], {}
    for case in ET.parse(path).getroot().iter("testcase"):
        status = case.get("status")
        name = case.get("name")
        if status == "run":
            passed += 1
        elif status == "fail":
            failed.append(name)
        else:
            skips.setdefault(skip_reason(case), []).append(name)
    return passed, failed, skips


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--since", type=float, default=0)
    parser.add_argument("--filter", default="")
    parser.add_argument("builds", nargs="+", metavar="NAME=JUNIT_FILE")
    args = parser.parse_args()

    total_passed = total_failed = 0
    all_ran = True
    width = max(len(b.split("=", 1)[0]) for b in args.builds)
    print("=== Summary ===")
    for build in args.builds:
        name, path = build.split("=", 1)
        result = read_build(path, args.since)
        label = name.ljust(width)
        if result is None:
            print(f"{label}  no test ran (the build failed)")
            all_ran = False
            continue
        passed, failed, skips = result
        skipped = sum(len(tests) for tests in skips.values())
        if passed + len(failed) + skipped == 0:
            selected = f" ({args.filter})" if args.filter else ""
            print(f"{label}  no test selected{selected}")
            continue
        print(f"{label}  {passed} passed, {len(failed)} failed, {skipped} skipped")
        for test in failed:
            print(f"    failed: {test}")
        for reason, tests in sorted(skips.items()):
            shown = ", ".join(tests[:4]) + (f" and {len(tests) - 4} more" if len(tests) > 4 else "")
            print(f"    skipped ({len(tests)}): {reason}: {shown}")
        total_passed += passed
        total_failed += len(failed)
    print(f"{total_passed} passed, {total_failed} failed")
    return 0 if total_failed == 0 and all_ran and total_passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
