#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, in legs:
# the native C++ and Python tests; the Linux paths on a real kernel under
# QEMU (scripts/kernel); the C++ and Python tests under AddressSanitizer and
# UndefinedBehaviorSanitizer; the threaded Python tests and the board
# library's tests under ThreadSanitizer; then the 32-bit Windows cross build
# (build-win32/) with its tests under Wine.
# A Windows Python 2 kit for QXPrimitives.pyd is taken from
# QX_WIN_PYTHON2_INCLUDE and QX_WIN_PYTHON2_LIBRARY when they are set.
# Usage: scripts/test.sh [-j N]   (or QX_JOBS=N; every core by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

scripts/deps.sh
scripts/build.sh -j "$jobs"

# Each leg that fails is named again at the end, with its failed tests, so
# the last lines of a long log say what went wrong.
failed=""
leg_failed() {
  failed+="  $1"$'\n'
  local list=${2:+$2/Testing/Temporary/LastTestsFailed.log}
  if [ -n "$list" ] && [ -s "$list" ]; then failed+=$(sed 's/^/    /' "$list")$'\n'; fi
}
echo "== native tests (C++, Python 2.7 and 3)"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300 || leg_failed "native tests" build
echo "== the Linux paths on a real kernel (QEMU guest, scripts/kernel)"
scripts/kernel/leg.sh || leg_failed "real kernel" ""
echo "== C++ and Python tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 300 || leg_failed "sanitizers" build-asan
echo "== threaded Python tests under ThreadSanitizer"
ctest --test-dir build-tsan -j"$jobs" --output-on-failure --timeout 300 \
  -R '^python[23]\.emulated\.test_(long_waits|moving_buffers|buffer_lifetime)$' || leg_failed "ThreadSanitizer Python" build-tsan

echo "== the board library's tests under ThreadSanitizer (exports from several threads)"
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/board/board_test --gtest_brief=1 || leg_failed "ThreadSanitizer board" ""

echo "== 32-bit Windows build (mingw-w64), C++ tests under Wine"
if command -v i686-w64-mingw32-g++ >/dev/null && command -v wine >/dev/null; then
  cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQX_WERROR=ON -DQX_WIN_PYTHON2_INCLUDE="${QX_WIN_PYTHON2_INCLUDE:-}" \
        -DQX_WIN_PYTHON2_LIBRARY="${QX_WIN_PYTHON2_LIBRARY:-}"
  # Once, before the build: test discovery runs the programs under Wine.
  scripts/wine-run.sh --init build-win32
  cmake --build build-win32 -j"$jobs"
  ctest --test-dir build-win32 -j"$jobs" --output-on-failure --timeout 300 || leg_failed "Windows under Wine" build-win32
else
  echo "test: no i686-w64-mingw32-g++ or wine (scripts/deps.sh installs them as root): Windows leg NOT run" >&2
  leg_failed "Windows under Wine (not run)" ""
fi
if [ -z "$failed" ]; then
  echo "== every leg passed"
  exit 0
fi
printf '== failed legs (and their failed tests):\n%s' "$failed"
exit 1
