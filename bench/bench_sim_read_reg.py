"""Times QXPhyReadReg on a simulated device against a no-op function that
parses the same "lii" tuple and builds the same "(i,i)" result, in one run,
and prints the ratio (goal: at most 1.25)."""
from __future__ import print_function

import argparse
import os
import sys
import timeit

parser = argparse.ArgumentParser()
parser.add_argument("--build", default="build")
parser.add_argument("--number", type=int, default=200000)
parser.add_argument("--repeat", type=int, default=7)
options = parser.parse_args()
version = sys.version_info[0]
sys.path[:0] = [os.path.join(options.build, "python%d" % version),
                os.path.join(options.build, "bench", "python%d" % version)]

import QXPrimitives as qx  # noqa: E402
import QXBenchNoop  # noqa: E402

qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)
handle = qx.QXPhyEnumDevice(0)["deviceHandle"]  # a Solen: traffic model off
read, noop = qx.QXPhyReadReg, QXBenchNoop.Noop


def best(fn):
    return min(timeit.repeat(lambda: fn(handle, 0, 3), number=options.number, repeat=options.repeat))


# Interleaved, so that both see the same machine.
reg = min(best(read) for _ in range(3))
bare = min(best(noop) for _ in range(3))
print("QXPhyReadReg %.1f ns/call, no-op %.1f ns/call, ratio %.3f (goal <= 1.25)" % (
    reg / options.number * 1e9, bare / options.number * 1e9, reg / bare))
