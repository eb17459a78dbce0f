#!/usr/bin/env bash
# Builds the native tree, runs every benchmark and prints one table of the
# figures with the goal beside each (bench/table.py).
#
# The Google Benchmark binaries in build/bench write their JSON output to
# build/bench/results; bench_lpt_counter and bench_lpt_model run once per
# emulated counter frequency (the model also at Linux's 1 GHz), and
# bench_lpt's frames run a second time through ppdev
# (gb_bench_lpt_ppdev.json). Each timing script bench/bench_*.py runs under
# every Python the build found, as `script --build build --json`, and prints one JSON object;
# a script that takes no --json runs as `script --build build` and its output
# is shown below the table.
# Usage: scripts/bench.sh [-j N]   (or QX_JOBS=N)
set -euo pipefail
cd "$(dirname "$0")/.."

# The machine is shared: a few build jobs unless told otherwise.
QX_DEFAULT_JOBS=${QX_BENCH_JOBS:-4} source scripts/jobs.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$jobs" >/dev/null

results=build/bench/results
rm -rf "$results"
mkdir -p "$results"

# The frequencies of the counters a Windows machine may have: the ACPI timer,
# a 10 MHz counter, and four times the ACPI rate.
counter_frequencies=(3579545 10000000 14318180)

for bench in build/bench/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  name=$(basename "$bench")
  if [ "$name" = bench_lpt_counter ]; then
    for hz in "${counter_frequencies[@]}"; do
      echo "== $name at $hz Hz" >&2
      QX_BENCH_COUNTER_HZ=$hz "$bench" --benchmark_filter=BM_LptDelay \
        --benchmark_format=json >"$results/gb_${name}_$hz.json"
    done
    continue
  fi
  if [ "$name" = bench_lpt_model ]; then
    for hz in 1000000000 "${counter_frequencies[@]}"; do
      echo "== $name at $hz Hz" >&2
      QX_BENCH_COUNTER_HZ=$hz "$bench" --benchmark_format=json >"$results/gb_${name}_$hz.json"
    done
    continue
  fi
  # The listing's calls take nanoseconds and are timed in batches: its
  # figures are the min and median over repetitions of a batch.
  extra=()
  [ "$name" = bench_device_table ] && extra=(--benchmark_repetitions=9)
  echo "== $name" >&2
  "$bench" "${extra[@]}" --benchmark_format=json >"$results/gb_$name.json"
  # The frames once more through the kernel's parallel-port devices (ppdev)
  # over the emulated kernel.
  if [ "$name" = bench_lpt ]; then
    echo "== $name through ppdev" >&2
    QX_EMU_LPT_ACCESS=ppdev "$bench" --benchmark_filter='BM_Lpt(Read|Write)(Frame|Mem)' \
      --benchmark_format=json >"$results/gb_${name}_ppdev.json"
  fi
done

for script in bench/bench_*.py; do
  [ -f "$script" ] || continue
  name=$(basename "$script" .py)
  for version in 2 3; do
    python=$(sed -n "s/^QX_PYTHON${version}_EXECUTABLE:INTERNAL=//p" build/CMakeCache.txt)
    [ -n "$python" ] || continue
    echo "== $name (Python $version)" >&2
    if out=$("$python" "$script" --build build --json 2>/dev/null) &&
       printf '%s' "$out" | python3 -c 'import json, sys; json.loads(sys.stdin.read())' 2>/dev/null; then
      printf '%s\n' "$out" >"$results/py${version}_$name.json"
    else
      # A script without --json: its own text, shown below the table.
      "$python" "$script" --build build >"$results/py${version}_$name.txt" 2>&1 || true
    fi
  done
done

echo >&2
python3 bench/table.py "$results"
