#!/usr/bin/env bash
# The static checks of the scripts: shellcheck over every shell script and
# pyflakes over every Python one that git knows. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t shell_scripts < <(git ls-files '*.sh' .ci/run)
mapfile -t python_scripts < <(git ls-files '*.py')
status=0
# SC1091 (a sourced file not followed) is left out: every sourced file is in
# the list and checked on its own.
shellcheck -f gcc -e SC1091 "${shell_scripts[@]}" || status=1
pyflakes3 "${python_scripts[@]}" || status=1
[ "$status" = 0 ] &&
    echo "scripts: shellcheck (${#shell_scripts[@]} files) and pyflakes (${#python_scripts[@]} files) found nothing"
exit "$status"
