#!/usr/bin/env bash
# Line coverage of src/ that each fuzz target's committed corpus reaches.
# Builds the targets with clang's source-based coverage over the replay driver
# (build-cov/), replays fuzz/corpus/<target> (or the directories given after
# the target's name, e.g. `scripts/fuzz-coverage.sh module_calls build-fuzz/corpus/module_calls`)
# and prints the line coverage of src/ per target.
# Usage: scripts/fuzz-coverage.sh [-j N] [target [corpus...]]   (four jobs by default)
set -euo pipefail
cd "$(dirname "$0")/.."
QX_DEFAULT_JOBS=4 source scripts/jobs.sh
set -- ${args[@]+"${args[@]}"}
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)

flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B build-cov -DCMAKE_BUILD_TYPE=Debug -DQX_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" >/dev/null

if [ $# -gt 0 ]; then
  targets=$1
  shift
else
  targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
fi
built=""
for t in $targets; do
  if cmake --build build-cov -j"$jobs" --target fuzz_"$t" >/dev/null 2>&1; then built="$built $t"; else
    echo "$t: not built in this tree (see cmake --build build-cov --target fuzz_$t)" >&2
  fi
done

printf '%-20s %8s %14s\n' target inputs 'src/ lines'
for t in $built; do
  corpora=("$@")
  [ ${#corpora[@]} -gt 0 ] || corpora=(fuzz/corpus/"$t")
  dir=build-cov/profiles/$t
  rm -rf "$dir" && mkdir -p "$dir"
  inputs=$(find "${corpora[@]}" -type f | wc -l)
  LLVM_PROFILE_FILE="$dir/%p.profraw" build-cov/fuzz/fuzz_"$t" "${corpora[@]}" >/dev/null 2>&1
  "$profdata" merge -sparse -o "$dir/merged.profdata" "$dir"/*.profraw
  # Every file under src/ that the target links counts, reached or not.
  "$cov" report build-cov/fuzz/fuzz_"$t" -instr-profile="$dir/merged.profdata" -show-region-summary=false \
    -show-branch-summary=false -show-instantiation-summary=false \
    "$PWD/src" >"$dir/report.txt"
  summary=$(awk '/^TOTAL/ {printf "%d/%d %s", $5 - $6, $5, $7}' "$dir/report.txt")
  printf '%-20s %8s %14s\n' "$t" "$inputs" "$summary"
done
echo "per-file reports: build-cov/profiles/<target>/report.txt"
