"""Times `import QXPrimitives` in fresh interpreters: the module as built
(C++ runtime linked in) against the same module linked with the shared C++
runtime (build/bench/import-dynamic). Round by round, both sides run once
each, in alternating order, so both see the same machine; prints min and
median per side and the ratio of the medians (goal: below 1, the linked-in
runtime importing faster)."""
from __future__ import print_function

import argparse
import os
import subprocess
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--build", default="build")
parser.add_argument("--rounds", type=int, default=41)
options = parser.parse_args()
version = sys.version_info[0]

SIDES = [
    ("runtime linked in", os.path.join(options.build, "python%d" % version)),
    ("shared runtime", os.path.join(options.build, "bench", "import-dynamic", "python%d" % version)),
]

# The child times the import alone, not the interpreter's own start.
CHILD = """
import sys, time
clock = getattr(time, "perf_counter", time.time)
start = clock()
import QXPrimitives
sys.stdout.write(repr(clock() - start))
"""


def import_seconds(path):
    env = dict(os.environ, PYTHONPATH=path, PYTHONDONTWRITEBYTECODE="1")
    out = subprocess.check_output([sys.executable, "-c", CHILD], env=env)
    return float(out.decode("ascii"))


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    if len(ordered) % 2:
        return ordered[middle]
    return (ordered[middle - 1] + ordered[middle]) / 2.0


for name, path in SIDES:
    if not os.path.exists(os.path.join(path, "QXPrimitives.so")):
        sys.exit("bench_import: no QXPrimitives.so in %s (build the bench targets first)" % path)

times = dict((name, []) for name, _ in SIDES)
for side in SIDES:  # one unrecorded import each: the files are in the page cache
    import_seconds(side[1])
for round_number in range(options.rounds):
    order = SIDES if round_number % 2 == 0 else SIDES[::-1]
    for name, path in order:
        times[name].append(import_seconds(path))

for name, _ in SIDES:
    print("import, %-17s min %.3f ms, median %.3f ms (%d fresh interpreters)" % (
        name, min(times[name]) * 1e3, median(times[name]) * 1e3, len(times[name])))
linked, shared = (median(times[name]) for name, _ in SIDES)
print("median ratio linked-in / shared %.2f (goal < 1)" % (linked / shared))
