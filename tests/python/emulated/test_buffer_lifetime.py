"""Buffers and the integers beside them, on the emulated bridge: an integer
argument whose conversion empties, grows or closes a buffer of the same call
never leaves the module writing into memory the buffer no longer owns.

Python 2 converts every integer before it takes any buffer, so such a call
acts exactly as the same call with plain integers on the buffer as the
conversion left it. Python 3's "w*" pins each buffer from the moment it is
parsed: a conversion after it that tries to resize or close it raises
BufferError and the buffer stays as it was."""
import array
import mmap
import sys
import unittest

import QXPrimitives as qx
from emu_bridge import bridge_row

PY3 = sys.version_info[0] >= 3


class Converting(object):
    """An integer whose conversion runs `action` first."""

    def __init__(self, value, action):
        self.value, self.action = value, action

    def __int__(self):
        self.action()
        return self.value

    __index__ = __int__


# Buffers and what a conversion does to them.
def make_array(size):
    return array.array("B", bytearray(range(size)))


def make_mmap(size):
    m = mmap.mmap(-1, size)
    m.write(bytes(bytearray(range(size))))
    return m


def empty(a):
    del a[:]


def grow(a):
    a.extend(bytearray(65536))  # moves the block


def close(m):
    m.close()


MUTATIONS = [
    ("array emptied", make_array, empty),
    ("array grown", make_array, grow),
    ("mmap closed", make_mmap, close),
]

# Each function: its arguments with the buffers as "b0", "b1" and the
# integer to be replaced by a converting one, and the positions of both.
FUNCTIONS = [
    ("QXPhyReadMem", lambda h: [h, 0, 0x40, "b0"], [1, 2], [3]),
    ("QXPhyWriteMem", lambda h: [h, 0, 0x40, "b0"], [0, 2], [3]),
    ("QXPhyJtagIR", lambda h: [h, "b0", 11, "b1"], [2], [1, 3]),
    ("QXPhyJtagDR", lambda h: [h, "b0", 32, "b1", 0], [2, 4], [1, 3]),
]

SIZE = 8


def contents(buffer):
    try:
        return bytes(bytearray(buffer[:]))
    except ValueError:
        return "closed"


def outcome(call, buffers):
    """What a call gives, and what its buffers hold after it."""
    try:
        result = ("result", call())
    except Exception as e:  # noqa: BLE001 - the exception is the outcome
        result = ("raises", type(e).__name__, str(e))
    return result, [contents(b) for b in buffers]


class ConversionsThatChangeABuffer(unittest.TestCase):
    def setUp(self):
        self.handle = bridge_row()

    def run_call(self, name, template, int_position, evil_buffer, mutation, converting):
        make, act = mutation
        buffers = [make(SIZE), make(SIZE)]
        args = [buffers[int(a[1])] if isinstance(a, str) else a for a in template(self.handle)]
        if converting:
            args[int_position] = Converting(args[int_position], lambda: act(buffers[evil_buffer]))
        else:
            act(buffers[evil_buffer])
        # Every call starts from the same TAP state, so the captured bits
        # are the same for both calls of a pair.
        qx.QXPhyJtagReset(self.handle)
        return outcome(lambda: getattr(qx, name)(*args), buffers)

    def test_as_plain_integers_or_refused_with_buffer_error(self):
        for name, template, int_positions, buffer_positions in FUNCTIONS:
            for int_position in int_positions:
                for evil_buffer, buffer_position in enumerate(buffer_positions):
                    for what, make, act in MUTATIONS:
                        case = "%s: argument %d converting, %s (argument %d)" % (
                            name, int_position + 1, what, buffer_position + 1)
                        got = self.run_call(name, template, int_position, evil_buffer, (make, act), True)
                        if PY3 and buffer_position < int_position:
                            # Pinned when the integer came to be converted.
                            self.assertEqual(got[0][:2], ("raises", "BufferError"), case)
                            self.assertEqual(got[1], [contents(make(SIZE))] * 2, case)
                        else:
                            plain = self.run_call(name, template, int_position, evil_buffer, (make, act), False)
                            self.assertEqual(got, plain, case)

    def test_scans_and_memory_reach_the_device_as_before(self):
        # With harmless conversions the results are those of plain integers.
        h = self.handle
        for name, template, int_positions, _ in FUNCTIONS:
            for int_position in int_positions:
                plain = self.run_call(name, template, int_position, 0, (make_array, lambda b: None), False)
                got = self.run_call(name, template, int_position, 0, (make_array, lambda b: None), True)
                self.assertEqual(got, plain, name)
                self.assertEqual(plain[0][0], "result", name)
        # The IDCODE reaches the out-buffer of a data scan.
        tdo = make_array(4)
        qx.QXPhyJtagReset(h)
        self.assertEqual(qx.QXPhyJtagDR(h, make_array(4), Converting(32, lambda: None), tdo, 0), 0)
        self.assertEqual(tdo[0] & 0xFF, (0x1A2B3000 | 0x3A6 | 1) & 0xFF)


@unittest.skipIf(PY3, "Python 2's buffer refusals")
class Python2Refusals(unittest.TestCase):
    """The buffers are taken after the integers, with the refusals, types and
    messages of the parser's "w#"."""

    def test_refusals_are_those_of_the_parser(self):
        closed = mmap.mmap(-1, 16)
        closed.close()
        cases = [
            ("ab", TypeError, "Cannot use string as modifiable buffer"),
            (bytearray(4), TypeError, "argument %d must be pinned buffer, not bytearray"),
            (memoryview(b"ab"), TypeError, "argument %d must be pinned buffer, not memoryview"),
            (None, TypeError, "argument %d must be read-write buffer, not None"),
            (5, TypeError, "argument %d must be read-write buffer, not int"),
            (buffer("abc"), TypeError, "buffer is read-only"),  # noqa: F821 - Python 2 only
            (closed, ValueError, "mmap closed or invalid"),
        ]
        good = make_array(4)
        calls = [
            (4, lambda b: qx.QXPhyReadMem(0, 0, 0, b)),
            (4, lambda b: qx.QXPhyWriteMem(0, 0, 0, b)),
            (2, lambda b: qx.QXPhyJtagIR(0, b, 8, good)),
            (4, lambda b: qx.QXPhyJtagIR(0, good, 8, b)),
            (2, lambda b: qx.QXPhyJtagDR(0, b, 8, good, 0)),
            (4, lambda b: qx.QXPhyJtagDR(0, good, 8, b, 0)),
        ]
        for value, kind, message in cases:
            for position, call in calls:
                text = message % position if "%d" in message else message
                try:
                    call(value)
                except kind as e:
                    self.assertEqual(str(e), text)
                else:
                    self.fail("%r at argument %d was taken" % (value, position))


if __name__ == "__main__":
    unittest.main()
