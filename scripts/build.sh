#!/usr/bin/env bash
# Configures and builds the native tree (build/) and the sanitizer tree
# (build-asan/: the C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer),
# and the board library's tests under ThreadSanitizer (build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=ON -DQX_BUILD_BENCH=ON
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQX_WERROR=ON -DQX_SANITIZE=ON \
      -DQX_BUILD_PYTHON=OFF -DQX_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"

# Only the board library has exports that hosts call from several threads.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQX_WERROR=ON -DQX_TSAN=ON \
      -DQX_BUILD_PYTHON=OFF -DQX_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target board_test
