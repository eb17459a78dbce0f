#!/usr/bin/env bash
# Builds the native tree and prints every benchmark figure: each Google
# Benchmark binary in build/bench, then each timing script in bench/ under
# every Python the build found.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

for bench in build/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_format=console
done

for script in bench/*.py; do
  [ -f "$script" ] || continue
  for version in 2 3; do
    python=$(sed -n "s/^QX_PYTHON${version}_EXECUTABLE:INTERNAL=//p" build/CMakeCache.txt)
    [ -n "$python" ] || continue
    echo "== $(basename "$script") (Python $version)"
    "$python" "$script" --build build
  done
done
