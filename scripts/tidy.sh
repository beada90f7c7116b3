#!/usr/bin/env bash
# Runs clang-tidy with the checked-in .clang-tidy files over every source
# file of src/ and tests/, using the compile databases of configured and
# built builds (the generated Qt sources must exist). Any finding fails.
#   scripts/tidy.sh [BUILD_DIR [WINDOWS_BUILD_DIR [SANITIZE_BUILD_DIR]]]
#     BUILD_DIR           the program build (default build/): src/ and tests/
#     WINDOWS_BUILD_DIR   the Windows build (default build-win/): src/win32/
#                         and tests/win32/; checked only when configured
#     SANITIZE_BUILD_DIR  the sanitizer build (default build-sanitize/): the
#                         unit tests that the program build leaves out;
#                         configuring it is enough
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
build_win=${2:-$root/build-win}
build_sanitize=${3:-$root/build-sanitize}
[ -f "$build/compile_commands.json" ] || {
    echo "tidy.sh: no compile database in $build; build the program preset first" >&2
    exit 1
}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
checked="src/ and tests/"
# The build compiles a target's sources in batches (unity sources under
# CMakeFiles/TARGET.dir/Unity/, each including up to eight of them), so its
# compile database lists mostly those: they are checked as they are compiled,
# and a finding in an included file is reported at that file (.clang-tidy's
# HeaderFilterRegex). A batch includes .cpp files by design, hence
# bugprone-suspicious-include is left out for batches alone; sources compiled
# one by one are checked as they stand.
run-clang-tidy -p "$build" -j"$(nproc)" -quiet "$root/src/" "$root/tests/" >"$out" 2>&1 || status=$?
run-clang-tidy -p "$build" -j"$(nproc)" -quiet -checks=-bugprone-suspicious-include \
    "$build/(src|tests)/.*/Unity/unity_" >>"$out" 2>&1 || status=$?

# The unit tests, which the program build leaves out, as the sanitizer build
# compiles them: its batches of tests/ whose targets the program build has not.
if [ -f "$build_sanitize/compile_commands.json" ]; then
    only_there=$(python3 - "$build" "$build_sanitize" <<'PY'
import json, os, re, sys
def batches(build):
    path = os.path.join(build, "compile_commands.json")
    return {os.path.relpath(e["file"], build) for e in json.load(open(path))
            if "/Unity/unity_" in e["file"]}
here, there = sys.argv[1], sys.argv[2]
extra = sorted(b for b in batches(there) - batches(here) if b.startswith("tests/"))
print("|".join(re.escape(os.path.join(there, b)) for b in extra))
PY
)
    if [ -n "$only_there" ]; then
        run-clang-tidy -p "$build_sanitize" -j"$(nproc)" -quiet \
            -checks=-bugprone-suspicious-include "^($only_there)\$" >>"$out" 2>&1 || status=$?
    fi
    checked="src/ and tests/ (the unit tests as the sanitizer build compiles them)"
fi

# The Windows edition's own files, as the mingw-w64 compiler sees them: clang
# with its target, and GCC's C++ headers of that compiler.
if [ -f "$build_win/compile_commands.json" ]; then
    mingw_args=(-extra-arg=--target=x86_64-w64-mingw32)
    while read -r dir; do
        mingw_args+=("-extra-arg=-isystem$dir")
    done < <(x86_64-w64-mingw32-g++-posix -E -x c++ -v - </dev/null 2>&1 |
             sed -n '/#include <...> search starts here/,/End of search list/p' | grep '^ /.*/c++')
    run-clang-tidy -p "$build_win" -j"$(nproc)" -quiet "${mingw_args[@]}" \
        "$root/src/win32/" "$root/tests/win32/" >>"$out" 2>&1 || status=$?
    # Batches of the Windows edition's own targets only (the core's are
    # checked above); they lie outside src/win32, so its .clang-tidy's
    # exception is given here.
    run-clang-tidy -p "$build_win" -j"$(nproc)" -quiet "${mingw_args[@]}" \
        -checks=-bugprone-suspicious-include,-performance-no-int-to-ptr \
        "$build_win/(src|tests)/win32/.*/Unity/unity_" >>"$out" 2>&1 || status=$?
    checked="$checked, and the Windows edition's"
fi

if grep -qE '(warning|error): ' "$out" || [ "$status" != 0 ]; then
    grep -E '(warning|error): ' -A3 "$out" >&2 || cat "$out" >&2
    echo "clang-tidy: findings (see above)" >&2
    exit 1
fi
echo "clang-tidy: $checked files are clean"
