#!/usr/bin/env bash
# Configures and builds the native tree (build/) and the sanitizer tree
# (build-asan/: the C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer).
# Usage: scripts/build.sh [-j N]   (or QX_JOBS=N; every core by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=ON -DQX_BUILD_BENCH=ON
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQX_WERROR=ON -DQX_SANITIZE=ON \
      -DQX_BUILD_PYTHON=OFF -DQX_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
