"""The parallel-port step's host checks: QEMU's trace of the port's registers
(hw/char/parallel.c, events parallel_ioport_read and parallel_ioport_write,
"addr" the register's offset from the base) decoded back into MDIO frames of
the wiring each run chose. The wirings, from the cable's side:

  1 (default)  clock data bit 6, rising; MDIO out the inverse of data bit 7;
               MDIO in status bit 7
  2            clock control bit 3, rising; MDIO out the inverse of data bit 7;
               MDIO in status bit 7
  3            clock data bit 6, rising; MDIO out data bit 7 itself; MDIO in
               data bit 7, read with the data lines turned to input (control
               bit 5)

Nothing answers on the cable, so the checks are on what was written: one
read frame of register 2 at each address 0 to 31 (the scan of an empty
port), each after a preamble, each with 16 samples of the line in; and after
the last clock edge (the release and the unload) no line changes."""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from kleg import check  # noqa: E402

RESULTS = os.environ["KLEG_RESULTS"]
DATA, STATUS, CONTROL = 0, 1, 2
CLOCK_DATA, CLOCK_CONTROL, MDIO, DIRECTION_IN = 0x40, 0x08, 0x80, 0x20
LINE = re.compile(r"parallel_ioport_(read|write) \S+ \[\w+\] addr 0x([0-9a-f]+) val 0x([0-9a-f]+)")
# Every write that reaches the machine's I/O space (QEMU's memory_region_ops_write);
# an address where no device sits lands in the root region, "io".
IO_WRITE = re.compile(r"memory_region_ops_write .* addr 0x([0-9a-f]+) value 0x([0-9a-f]+) size \d+ name '([^']*)'")
BASE = 0x378  # the guest's ISA port (leg.sh)
PREAMBLE = 32  # the minimum of IEEE 802.3 clause 22
EXPECTED_SCAN = [("read", address, 2) for address in range(32)]


def accesses(path):
    with open(path) as f:
        for line in f:
            m = LINE.search(line)
            if m:
                yield m.group(1), int(m.group(2), 16), int(m.group(3), 16)


def decode(path, cable):
    """The bits clocked out, each with the samples of the line in taken since
    the bit before it, and the index of the last clock edge in the trace."""
    data = control = None
    bits = []  # [value, samples of the line in after its edge]
    samples = 0
    undriven = 0
    last_edge = None
    events = list(accesses(path))
    for i, (kind, reg, val) in enumerate(events):
        if kind == "read":
            if cable == 3:
                if reg == DATA and control is not None and control & DIRECTION_IN:
                    samples += 1
            elif reg == STATUS:
                samples += 1
            continue
        edge = None
        if reg == DATA:
            if cable != 2 and data is not None and not data & CLOCK_DATA and val & CLOCK_DATA:
                edge = bool(val & MDIO) if cable == 3 else not val & MDIO
            data = val
        elif reg == CONTROL:
            if cable == 2 and control is not None and data is not None \
                    and not control & CLOCK_CONTROL and val & CLOCK_CONTROL:
                edge = not data & MDIO
            control = val
        if edge is not None:
            if control is not None and control & DIRECTION_IN:
                undriven += 1
            if bits:
                bits[-1][1] += samples
            samples = 0
            bits.append([int(edge), 0])
            last_edge = i
    if bits:
        bits[-1][1] += samples
    return bits, events, last_edge, undriven


def frames(bits):
    """(op, address, register, preamble length, data bits sampled) for each
    frame: a start 0 1 after ones, then opcode, address and register, then
    the turnaround and 16 data bits (read: each sampled after its rising
    clock; write: driven) and, for a read, the idle bit."""
    found = []
    ones = 0
    i = 0
    while i + 1 < len(bits):
        if bits[i][0] == 1:
            ones += 1
            i += 1
            continue
        if bits[i + 1][0] != 1 or i + 14 > len(bits):
            ones = 0
            i += 1
            continue
        field = [b[0] for b in bits[i + 2:i + 14]]
        op = {(1, 0): "read", (0, 1): "write"}.get(tuple(field[:2]), "op%d%d" % tuple(field[:2]))
        address = int("".join(map(str, field[2:7])), 2)
        register = int("".join(map(str, field[7:12])), 2)
        data = bits[i + 15:i + 31]
        sampled = sum(1 for b in data if b[1] > 0)
        found.append((op, address, register, ones, sampled))
        ones = 0
        i += 14 + 18
    return found


def check_run(name, cable, what):
    path = os.path.join(RESULTS, "trace-" + name)
    if not os.path.exists(path):
        check("%s: QEMU traced the port" % what, False, "no %s" % path)
        return
    bits, events, last_edge, undriven = decode(path, cable)
    if not events:
        check("%s: the port's registers were reached" % what, False, "QEMU traced no access")
        return
    got = frames(bits)
    print("%s: %d accesses, %d bits, frames %s" % (name, len(events), len(bits),
                                                    [(o, a, r) for o, a, r, _, _ in got]))
    check("%s: the frames on the wire are the scan (a read of register 2 at each address 0 to 31)" % what,
          [(o, a, r) for o, a, r, _, _ in got] == EXPECTED_SCAN, got[:4])
    check("%s: every frame after a preamble of at least %d ones" % (what, PREAMBLE),
          got and all(p >= PREAMBLE for _, _, _, p, _ in got), [p for _, _, _, p, _ in got])
    check("%s: each of a read frame's 16 data bits sampled after its rising clock" % what,
          any(o == "read" for o, _, _, _, _ in got) and all(s == 16 for o, _, _, _, s in got if o == "read"),
          [s for _, _, _, _, s in got])
    check("%s: no clock edge while the data lines are turned to input" % what, bool(bits) and undriven == 0,
          undriven)
    changes = []
    if last_edge is not None:
        state = {}
        for kind, reg, val in events[:last_edge + 1]:
            if kind == "write":
                state[reg] = val
        for kind, reg, val in events[last_edge + 1:]:
            if kind == "write" and state.get(reg) != val:
                changes.append((reg, val))
                state[reg] = val
    check("%s: the release and the unload change no line" % what, last_edge is not None and not changes,
          changes[:8])


def extended_control_writes(path, ecr):
    """Writes at the extended control register's place (base + 0x402) that
    the machine's I/O space saw: /proc gives no such register on this port."""
    hits = []
    with open(path) as f:
        for line in f:
            m = IO_WRITE.search(line)
            if m and m.group(3) == "io" and int(m.group(1), 16) == ecr:
                hits.append(int(m.group(2), 16))
    return hits


def writes_of(path):
    return [(reg, val) for kind, reg, val in accesses(path) if kind == "write"]


def main():
    for name, by in (("held-lp", "lp"), ("held-process", "another process")):
        path = os.path.join(RESULTS, "trace-" + name)
        if os.path.exists(path):
            writes = writes_of(path)
            check("held by %s: the run writes nothing to the port" % by, not writes, writes[:8])
    for cable in (1, 2, 3):
        check_run("cable%d" % cable, cable, "ppdev, cable %d" % cable)
    check_run("raw-root", 1, "raw port I/O without ppdev, cable 1")
    path = os.path.join(RESULTS, "trace-raw-root")
    if os.path.exists(path):
        hits = extended_control_writes(path, BASE + 0x402)
        check("raw port I/O: nothing written at base + 0x402 (the port has no extended control register)",
              not hits, hits)
    check_run("raw", 1, "raw port I/O beside an unopenable /dev/parport0, cable 1")


main()
