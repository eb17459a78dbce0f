#!/usr/bin/env bash
# Configures and builds the native tree (build/), the sanitizer tree
# (build-asan/: the C++ and Python tests under AddressSanitizer and
# UndefinedBehaviorSanitizer) and the emulated Python modules under
# ThreadSanitizer (build-tsan/, for the threaded Python tests).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=ON -DQX_BUILD_BENCH=ON
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQX_WERROR=ON -DQX_SANITIZE=ON -DQX_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=ON -DQX_SANITIZE_THREAD=ON -DQX_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target QXPrimitives_emu_py2 QXPrimitives_emu_py3
