#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-fuzz/) and runs each for a bounded time,
# starting from its committed seed corpus. Usage: scripts/fuzz.sh [-j N] [seconds per target]
# New inputs go to build-fuzz/corpus/<target>; crashes to build-fuzz/crashes/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
seconds=${args[0]:-60}

source scripts/fuzz-build.sh
fuzz_build "$jobs"

status=0
printf '%-24s %12s %8s %s\n' target executions seconds result
for t in $targets; do
  name=${t#fuzz_}
  work=build-fuzz/corpus/$name crashes=build-fuzz/crashes/$name
  mkdir -p "$work" "$crashes"
  log=build-fuzz/$name.log
  if build-fuzz/fuzz/$t -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/" \
       "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (see $log and $crashes)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time=$(sed -n 's/^stat::.*total_time.*: *//p' "$log" | tail -1)
  printf '%-24s %12s %8s %s\n' "$name" "${runs:-?}" "${time:-$seconds}" "$result"
done
exit $status
