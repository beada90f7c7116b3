#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds, starting from its seed
# corpus. New inputs go to a scratch folder, never into the seeds; a crash
# leaves its input as crash-* in the current folder (or in ARTIFACTS_DIR).
#
#   run_fuzz.sh TARGET SEED_DIR SECONDS [libFuzzer option]...
set -euo pipefail
target=$1 seeds=$2 seconds=$3
shift 3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnok-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
artifacts=${ARTIFACTS_DIR:-$PWD}
mkdir -p "$artifacts"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$@" "$scratch" "$seeds"
