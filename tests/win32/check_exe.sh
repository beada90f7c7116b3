#!/usr/bin/env bash
# The Windows program stands alone: it imports only DLLs that every Windows
# has, and stripped it is at most MB megabytes (default 3). NOT_IMPORTED
# names DLLs (lower case, without .dll, separated by |) that it must load
# only when it needs them, not import.
#   check_exe.sh PROGRAM.exe OBJDUMP STRIP [MB [NOT_IMPORTED]]
set -euo pipefail
exe=$1 objdump=$2 strip=$3 limit_mb=${4:-3} not_imported=${5:-}
allowed='^(kernel32|user32|gdi32|comdlg32|comctl32|shell32|ole32|advapi32|uxtheme|winmm|msvcrt|shcore|dwmapi|version|setupapi|ws2_32)\.dll$'

dlls=$("$objdump" -p "$exe" | awk '/DLL Name:/ { print tolower($3) }')
[ -n "$dlls" ] || { echo "no imports found in $exe" >&2; exit 1; }
bad=$(grep -Ev "$allowed" <<<"$dlls" || true)
if [ -n "$bad" ]; then
    echo "$exe imports DLLs that are not Windows' own:" >&2
    echo "$bad" >&2
    exit 1
fi

if [ -n "$not_imported" ]; then
    early=$(grep -E "^($not_imported)\.dll$" <<<"$dlls" || true)
    if [ -n "$early" ]; then
        echo "$exe imports DLLs that it should load only when needed:" >&2
        echo "$early" >&2
        exit 1
    fi
fi

stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
"$strip" -o "$stripped" "$exe"
size=$(stat -c %s "$stripped")
echo "$(basename "$exe"): imports $(tr -s '[:space:]' ' ' <<<"$dlls"); stripped $size bytes"
[ "$size" -le $((limit_mb * 1024 * 1024)) ] || { echo "stripped size $size is over $limit_mb MB" >&2; exit 1; }
