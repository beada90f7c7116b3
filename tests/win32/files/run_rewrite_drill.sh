#!/usr/bin/env bash
# Runs the rewrite drill (win32_rewrite_drill.exe) under wine: makes a type-1
# table file, then loads it for a type-7 instrument with the file size
# limited to 250 bytes, so the rewrite of bytes 244 to 276 falls short.
#   run_rewrite_drill.sh DRILL_EXE
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
exe=$1
if [ "${WINE_SANDBOX_INSIDE:-}" != 1 ] || [ ! -e /dev/.wine-sandbox ]; then
    exec "$root/scripts/wine-sandbox.sh" --timeout 300 -- "$0" "$@"
fi
work=$(mktemp -d /tmp/varnok-rewrite-drill.XXXXXX)
trap 'rm -rf "$work"' EXIT
export VARNOK_DRILL_FILE="Z:${work//\//\\}\\table.tbl"
"$root/scripts/wine-run.sh" "$exe" --gtest_filter=RewriteDrill.MakeTheFile
[ "$(stat -c %s "$work/table.tbl")" = 276 ] || { echo "the drill file was not made" >&2; exit 1; }
prlimit --fsize=250 "$root/scripts/wine-run.sh" "$exe" \
    --gtest_filter=RewriteDrill.ShortWriteLeavesTheFileAsItWas
