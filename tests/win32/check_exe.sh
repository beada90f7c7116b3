#!/usr/bin/env bash
# The Windows program stands alone: it imports only DLLs that every Windows
# has, and stripped it is at most MB megabytes (default 3).
#   check_exe.sh PROGRAM.exe OBJDUMP STRIP [MB]
set -euo pipefail
exe=$1 objdump=$2 strip=$3 limit_mb=${4:-3}
allowed='^(kernel32|user32|gdi32|comdlg32|comctl32|shell32|ole32|advapi32|uxtheme|winmm|msvcrt|shcore|dwmapi|version|setupapi)\.dll$'

dlls=$("$objdump" -p "$exe" | awk '/DLL Name:/ { print tolower($3) }')
[ -n "$dlls" ] || { echo "no imports found in $exe" >&2; exit 1; }
bad=$(grep -Ev "$allowed" <<<"$dlls" || true)
if [ -n "$bad" ]; then
    echo "$exe imports DLLs that are not Windows' own:" >&2
    echo "$bad" >&2
    exit 1
fi

stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
"$strip" -o "$stripped" "$exe"
size=$(stat -c %s "$stripped")
echo "$(basename "$exe"): imports $(tr -s '[:space:]' ' ' <<<"$dlls"); stripped $size bytes"
[ "$size" -le $((limit_mb * 1024 * 1024)) ] || { echo "stripped size $size is over $limit_mb MB" >&2; exit 1; }
