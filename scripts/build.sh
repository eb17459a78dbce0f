#!/usr/bin/env bash
# Configures and builds the native tree (build/), the sanitizer tree
# (build-asan/: the C++ and Python tests under AddressSanitizer and
# UndefinedBehaviorSanitizer) and the ThreadSanitizer tree (build-tsan/: the
# board library's tests, whose exports hosts call from several threads, and
# the emulated Python modules for the threaded Python tests).
# Usage: scripts/build.sh [-j N]   (or QX_JOBS=N; every core by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=ON -DQX_BUILD_BENCH=ON
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQX_WERROR=ON -DQX_SANITIZE=ON -DQX_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=ON -DQX_SANITIZE_THREAD=ON -DQX_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target board_test QXPrimitives_emu_py2 QXPrimitives_emu_py3
