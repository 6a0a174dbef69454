#!/usr/bin/env bash
# run-fuzzer.sh FUZZER SEEDS_DIR WORK_DIR SECONDS: fuzzes from a scratch copy of the seeds, so the
# source tree's corpus never changes; a crash, leak, hang (10 s) or sanitizer report fails.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
if [[ -n "$seeds" && -d "$seeds" ]]; then cp -r "$seeds"/. "$work/corpus/"; fi
exec "$fuzzer" "$work/corpus" -artifact_prefix="$work/artifacts/" -max_total_time="$seconds" \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
