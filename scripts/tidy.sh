#!/usr/bin/env bash
# Runs clang-tidy with the checked-in .clang-tidy over every source file of
# src/, using the compile database of a configured and built program build
# (the generated Qt sources must exist). Any finding fails.
#   scripts/tidy.sh [BUILD_DIR]   default: build/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -f "$build/compile_commands.json" ] || {
    echo "tidy.sh: no compile database in $build; build the program preset first" >&2
    exit 1
}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
run-clang-tidy -p "$build" -j"$(nproc)" -quiet "$root/src/" >"$out" 2>&1 || status=$?
if grep -qE '(warning|error): ' "$out" || [ "$status" != 0 ]; then
    grep -E '(warning|error): ' -A3 "$out" >&2 || cat "$out" >&2
    echo "clang-tidy: findings in src/ (see above)" >&2
    exit 1
fi
echo "clang-tidy: src/ is clean"
