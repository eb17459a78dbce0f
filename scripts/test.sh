#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest:
# the native C++ and Python tests, then the C++ tests under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/deps.sh
scripts/build.sh

status=0
echo "== native tests (C++, Python 2.7 and 3)"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300 || status=1
echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 300 || status=1
exit $status
