#!/usr/bin/env bash
# The main job: builds the module and lists the simulated board from Python 2.7
# (and Python 3 where the build found it).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target QXPrimitives_py2 QXPrimitives_py3 2>/dev/null \
  || cmake --build build -j"$(nproc)"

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
