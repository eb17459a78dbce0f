#!/usr/bin/env bash
# The main job: builds the module and lists the simulated board from Python 2.7
# (and Python 3 where the build found it).
# Usage: scripts/run-main.sh [-j N]   (or QX_JOBS=N; every core by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The module for each interpreter the configuration found; the build's own
# output, compiler errors included, is shown as it comes.
targets=()
known=$(cmake --build build --target help)
for target in QXPrimitives_py2 QXPrimitives_py3; do
  if grep -qE "(^|[ .])$target(:| |\$)" <<<"$known"; then targets+=("$target"); fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "run-main: the configuration found no Python to build the module for (see scripts/deps.sh)" >&2
  exit 1
fi
if ! cmake --build build -j"$jobs" --target "${targets[@]}"; then
  echo "run-main: the module did not build (the compiler's messages are above)" >&2
  exit 1
fi

ran=0
for version in 2 3; do
  python=$(sed -n "s/^QX_PYTHON${version}_EXECUTABLE:INTERNAL=//p" build/CMakeCache.txt)
  if [ -n "$python" ] && [ -f "build/python${version}/QXPrimitives.so" ]; then
    echo "== Python $("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
    PYTHONPATH="build/python${version}" "$python" examples/list_devices.py
    ran=1
  fi
done
if [ "$ran" = 0 ]; then
  echo "run-main: no Python module was built (see the CMake output above)" >&2
  exit 1
fi
