"""Times QXPhyReadReg on a simulated device against a no-op function that
parses the same "lii" tuple and builds the same "(i,i)" result.

The two sides take turns within every round (which goes first alternates), so
that both see the same machine from one moment to the next; each round gives
one ratio, and the min / median / max over the rounds is printed (goal: at
most 1.25). With --json the figures are printed as one JSON object instead."""
from __future__ import print_function

import argparse
import json
import os
import sys
import timeit

parser = argparse.ArgumentParser()
parser.add_argument("--build", default="build")
parser.add_argument("--number", type=int, default=20000, help="calls per side and turn")
parser.add_argument("--turns", type=int, default=5, help="turns per side and round; each side keeps its best")
parser.add_argument("--rounds", type=int, default=21)
parser.add_argument("--json", action="store_true")
options = parser.parse_args()
if options.rounds < 15:
    parser.error("at least 15 rounds, or the spread means little")
version = sys.version_info[0]
sys.path[:0] = [os.path.join(options.build, "python%d" % version),
                os.path.join(options.build, "bench", "python%d" % version)]

import QXPrimitives as qx  # noqa: E402
import QXBenchNoop  # noqa: E402

qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)
handle = qx.QXPhyEnumDevice(0)["deviceHandle"]  # a Solen: traffic model off
read, noop = qx.QXPhyReadReg, QXBenchNoop.Noop
if read(handle, 0, 3)[0] != 0:
    sys.exit("QXPhyReadReg failed on the simulated device")


def timer(name):
    # A statement rather than a lambda, so that no extra Python frame per
    # call dilutes the ratio; setup's names are locals of the timing loop.
    return timeit.Timer("fn(handle, 0, 3)", "from __main__ import %s as fn, handle" % name)


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2.0


sides = [timer("read"), timer("noop")]
ratios, read_ns, noop_ns = [], [], []
for round_number in range(options.rounds):
    best = [float("inf"), float("inf")]
    order = (0, 1) if round_number % 2 == 0 else (1, 0)
    for _ in range(options.turns):
        for side in order:
            best[side] = min(best[side], sides[side].timeit(options.number))
    ratios.append(best[0] / best[1])
    read_ns.append(best[0] / options.number * 1e9)
    noop_ns.append(best[1] / options.number * 1e9)

figures = {
    "python": "%d.%d" % sys.version_info[:2],
    "rounds": options.rounds,
    "ratio_min": min(ratios),
    "ratio_median": median(ratios),
    "ratio_max": max(ratios),
    "read_ns_median": median(read_ns),
    "noop_ns_median": median(noop_ns),
}
if options.json:
    print(json.dumps(figures, sort_keys=True))
else:
    print("QXPhyReadReg %.1f ns/call, no-op %.1f ns/call (medians over %d rounds)" % (
        figures["read_ns_median"], figures["noop_ns_median"], options.rounds))
    print("ratio min %.3f / median %.3f / max %.3f (goal <= 1.25)" % (
        figures["ratio_min"], figures["ratio_median"], figures["ratio_max"]))
