#!/usr/bin/env bash
# Line coverage of the code each fuzz target tests, from its committed corpus.
# Builds the targets with clang's source-based coverage over the replay driver
# (build-cov/), replays fuzz/corpus/<target> (or the directories given after
# the target's name, e.g. `scripts/fuzz-coverage.sh module_calls build-fuzz/corpus/module_calls`)
# and prints, per target, the line coverage of the sources under test (the
# table below), not of everything the target links.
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

# The sources each target is there to test, under src/.
under_test() {
  case $1 in
    mdio_line) echo lpt/lpt_line.cpp lpt/mdio_frame.cpp lpt/port_access.cpp ;;
    module_calls) echo module/entry_points.cpp module/device_table.cpp sim lpt/lpt_backend.cpp mem_window \
                       diag jtag ;;
    python_glue | python2_glue) echo module/python_module.cpp module/python_call.cpp module/python_buffer.cpp \
                                     module/entry_points.cpp ;;
    board_exports) echo board/board_request.cpp board/commands.cpp board/discovery.cpp board/firmware.cpp \
                        board/firmware_image.cpp board/library.cpp ;;
    board_libusb) echo board/usb platform/linux/usb_backend.cpp ;;
    ms_os_descriptors) echo platform/ms_os_descriptors.cpp ;;
    *) echo . ;;
  esac
}

printf '%-20s %8s %18s  %s\n' target inputs 'lines under test' sources
for t in $built; do
  corpora=("$@")
  [ ${#corpora[@]} -gt 0 ] || corpora=(fuzz/corpus/"$t")
  dir=build-cov/profiles/$t
  rm -rf "$dir" && mkdir -p "$dir"
  inputs=$(find "${corpora[@]}" -type f | wc -l)
  LLVM_PROFILE_FILE="$dir/%p.profraw" build-cov/fuzz/fuzz_"$t" "${corpora[@]}" >/dev/null 2>&1
  "$profdata" merge -sparse -o "$dir/merged.profdata" "$dir"/*.profraw
  # Every line of the sources under test counts, reached or not.
  sources=$(under_test "$t")
  paths=()
  for s in $sources; do
    # A source that moved would leave the figure without it, silently.
    [ -e "src/$s" ] || { echo "fuzz-coverage: $t: no src/$s" >&2; exit 1; }
    paths+=("$PWD/src/$s")
  done
  "$cov" report build-cov/fuzz/fuzz_"$t" -instr-profile="$dir/merged.profdata" -show-region-summary=false \
    -show-branch-summary=false -show-instantiation-summary=false \
    "${paths[@]}" >"$dir/report.txt"
  summary=$(awk '/^TOTAL/ {printf "%d/%d %s", $5 - $6, $5, $7}' "$dir/report.txt")
  printf '%-20s %8s %18s  %s\n' "$t" "$inputs" "$summary" "$sources"
done
echo "per-file reports: build-cov/profiles/<target>/report.txt"
