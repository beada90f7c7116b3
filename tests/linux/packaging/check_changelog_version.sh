#!/usr/bin/env bash
# The Debian changelog's newest entry carries the project's version.
#   check_changelog_version.sh CHANGELOG VERSION
set -euo pipefail
changelog=$1
version=$2
first=$(sed -n '1s/^varnokloader (\([^)]*\)).*/\1/p' "$changelog")
[ -n "$first" ] || { echo "FAIL: no version in the first line of $changelog" >&2; exit 1; }
[ "$first" = "$version" ] || {
    echo "FAIL: the changelog's newest entry is $first, the project's version $version:" \
         "add a changelog entry for $version" >&2
    exit 1
}
echo "changelog and project agree on $version"
