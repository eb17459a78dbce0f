#!/usr/bin/env bash
# A fuzz campaign, longer than CI's replay of the seeds: every fuzz target at
# once, each until it has made 10^7 executions or run its time (an hour
# unless told), all of them together on at most QX_FUZZ_CORES cores (6),
# then the line coverage of the code each target tests, from the corpus it
# grew. Usage: scripts/fuzz-campaign.sh [seconds per target]
# Corpora: build-fuzz/corpus/<target>; crashes: build-fuzz/crashes/<target>;
# logs and the summary: build-fuzz/campaign/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
runs=10000000
cores=${QX_FUZZ_CORES:-6}

source scripts/fuzz-build.sh
fuzz_build "$cores"

# The cores the campaign may use: the first `cores` this process may run on.
cpus=$(python3 -c "import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0))[:$cores]))")
out=build-fuzz/campaign
mkdir -p "$out"
started=$(date -u '+%Y-%m-%d %H:%M UTC')
pids=()
for t in $targets; do
  name=${t#fuzz_}
  mkdir -p build-fuzz/corpus/"$name" build-fuzz/crashes/"$name"
  taskset -c "$cpus" build-fuzz/fuzz/"$t" -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/crashes/"$name"/ build-fuzz/corpus/"$name" fuzz/corpus/"$name" \
    >"$out/$name.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

{
  echo "campaign started $started, $seconds s or $runs executions per target, on CPUs $cpus"
  printf '%-20s %12s %8s %8s %s\n' target executions seconds corpus result
  for t in $targets; do
    name=${t#fuzz_}
    log=$out/$name.log
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    crashes=$(find build-fuzz/crashes/"$name" -type f | wc -l)
    inputs=$(find build-fuzz/corpus/"$name" -type f | wc -l)
    result=ok
    [ "$crashes" -eq 0 ] && ! grep -q '^==[0-9]*==ERROR' "$log" || result="FAILED ($crashes crash files, see $log)"
    printf '%-20s %12s %8s %8s %s\n' "$name" "${execs:-?}" "${time:-?}" "$inputs" "$result"
  done
} | tee "$out/summary.txt"

# Coverage of the code under test, from the corpus each target grew.
for t in $targets; do
  name=${t#fuzz_}
  scripts/fuzz-coverage.sh "$name" build-fuzz/corpus/"$name" fuzz/corpus/"$name" | tail -n +2 | head -1
done | tee -a "$out/summary.txt"
exit $status
