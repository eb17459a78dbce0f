"""Every function of the module under a table of bad values, position by
position, on the simulated board: each call raises the argument parser's own
exception or returns a result of the function's documented shape, and the
board answers as before once the table has run."""
import array
import ctypes
import mmap
import sys
import unittest

import QXPrimitives as qx
from qx_listing import listing

PY3 = sys.version_info[0] >= 3
if PY3:
    long = int  # noqa: A001 - Python 2 has two integer types


def buf(size, fill=0):
    return array.array("B", [fill] * size)


# What the parser does with each bad value for each argument code: the
# exception it raises, or None when the value is taken. "i" and "l" test their
# range ("l" is 64 bits here), "k" takes any integer modulo 2**32, "w" is a
# writable buffer.
BAD_VALUES = [
    ("-1", -1, {"i": None, "l": None, "k": None, "w": TypeError}),
    ("32", 32, {"i": None, "l": None, "k": None, "w": TypeError}),
    ("0x10000", 0x10000, {"i": None, "l": None, "k": None, "w": TypeError}),
    ("2**31", 2 ** 31, {"i": OverflowError, "l": None, "k": None, "w": TypeError}),
    ("-2**31-1", -2 ** 31 - 1, {"i": OverflowError, "l": None, "k": None, "w": TypeError}),
    ("2**63", 2 ** 63, {"i": OverflowError, "l": OverflowError, "k": None, "w": TypeError}),
    ("2**64", 2 ** 64, {"i": OverflowError, "l": OverflowError, "k": None, "w": TypeError}),
    ("1.5", 1.5, {"i": TypeError, "l": TypeError, "k": TypeError, "w": TypeError}),
    ("None", None, {"i": TypeError, "l": TypeError, "k": TypeError, "w": TypeError}),
    ("str", "12", {"i": TypeError, "l": TypeError, "k": TypeError, "w": TypeError}),
    ("bytes", b"12", {"i": TypeError, "l": TypeError, "k": TypeError, "w": TypeError}),
    ("list", [1], {"i": TypeError, "l": TypeError, "k": TypeError, "w": TypeError}),
]


def is_int(value):
    return isinstance(value, (int, long)) and not isinstance(value, bool)


def status_only(result):
    return is_int(result)


def status_and_u16(result):
    return (isinstance(result, tuple) and len(result) == 2 and is_int(result[0])
            and is_int(result[1]) and 0 <= result[1] <= 0xFFFF)


def status_and_long(result):
    return (isinstance(result, tuple) and len(result) == 2 and is_int(result[0])
            and is_int(result[1]) and -2 ** 31 <= result[1] < 2 ** 31)


def device_dict(result):
    if not isinstance(result, dict) or not is_int(result.get("status")):
        return False
    if result["status"] != 0:
        return list(result) == ["status"]
    return sorted(result) == sorted(
        ["status", "deviceHandle", "deviceInterfaceType", "deviceInterfaceAddress", "numPorts"])


class BadArguments(unittest.TestCase):
    def setUp(self):
        qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)
        self.devices = listing()
        self.assertTrue(self.devices, "the simulated board lists no device")
        self.handle = self.devices[0]["deviceHandle"]

    def identifiers(self):
        return [(qx.QXPhyReadReg(d["deviceHandle"], p, 2), qx.QXPhyReadReg(d["deviceHandle"], p, 3))
                for d in self.devices for p in range(d["numPorts"])]

    def functions(self):
        """(name, codes, good arguments, result check) for every function
        that parses its arguments. The good arguments address the simulated
        board; register writes go to a register that holds no identifier."""
        h = self.handle
        return [
            ("QXPhyEnumDevice", "i", lambda: [0], device_dict),
            ("QXPhyReadMem", "liiw", lambda: [h, 0, 0, buf(4)], status_only),
            ("QXPhyWriteMem", "liiw", lambda: [h, 0, 0, buf(4)], status_only),
            ("QXPhyReadReg", "lii", lambda: [h, 0, 2], status_and_u16),
            ("QXPhyWriteReg", "liii", lambda: [h, 0, 30, 0], status_only),
            ("QXMacReadReg", "li", lambda: [h, 0], status_and_long),
            ("QXMacWriteReg", "lik", lambda: [h, 0, 0], status_only),
            ("QXPhyJtagReset", "l", lambda: [h], status_only),
            ("QXPhyJtagIR", "lwiw", lambda: [h, buf(2), 11, buf(2)], status_only),
            ("QXPhyJtagDR", "lwiwi", lambda: [h, buf(4), 32, buf(4), 0], status_only),
        ]

    def test_each_bad_value_in_each_position(self):
        before = self.identifiers()
        tried = 0
        for name, codes, good, check in self.functions():
            function = getattr(qx, name)
            for position, code in enumerate(codes):
                for label, value, outcome in BAD_VALUES:
                    args = good()
                    args[position] = value
                    where = "%s argument %d = %s" % (name, position, label)
                    expected = outcome[code]
                    if expected is None:
                        result = function(*args)
                        self.assertTrue(check(result), "%s gave %r" % (where, result))
                    else:
                        self.assertRaises(expected, function, *args)
                    tried += 1
        self.assertGreater(tried, 0)
        # Registers and ports out of range touched nothing; the listing
        # and every port's identifier registers are as they were.
        self.assertEqual(listing(), self.devices)
        self.assertEqual(self.identifiers(), before)

    def test_wrong_argument_counts_raise_type_error(self):
        for name, codes, good, _ in self.functions():
            args = good()
            self.assertRaises(TypeError, getattr(qx, name), *args[:-1])
            self.assertRaises(TypeError, getattr(qx, name), *(args + [0]))
            self.assertRaises(TypeError, getattr(qx, name))

    def test_empty_buffers_give_a_status(self):
        h = self.handle
        for b in (buf(0), ctypes.create_string_buffer(0)):
            self.assertTrue(is_int(qx.QXPhyReadMem(h, 0, 0, b)))
            self.assertTrue(is_int(qx.QXPhyWriteMem(h, 0, 0, b)))
            self.assertEqual(qx.QXPhyJtagIR(h, b, 0, b), -1)
            self.assertEqual(qx.QXPhyJtagDR(h, b, 0, b, 0), -1)

    def test_bit_counts_far_past_the_buffers_touch_nothing(self):
        for h in (self.handle, 0, 12345):
            for bits in (9, 4096, 0xFFFF, 0x10000, 2 ** 31 - 1, -1):
                tdi, tdo = buf(1, 0xA5), buf(1, 0x5A)
                # None of them is a JTAG device, and that is tested first.
                self.assertEqual(qx.QXPhyJtagIR(h, tdi, bits, tdo), -1)
                self.assertEqual(qx.QXPhyJtagDR(h, tdi, bits, tdo, 10), -1)
                self.assertEqual((tdi.tolist(), tdo.tolist()), ([0xA5], [0x5A]))

    def test_large_memory_buffers_stay_inside_their_bounds(self):
        # A guard array beside the buffer shows a write past its end.
        h = self.handle
        block = (ctypes.c_ubyte * 4096)()
        guard = (ctypes.c_ubyte * 64).from_buffer(block, 4096 - 64)
        ctypes.memset(guard, 0x77, 64)
        inner = (ctypes.c_ubyte * (4096 - 64)).from_buffer(block)
        self.assertTrue(is_int(qx.QXPhyReadMem(h, 0, 0, inner)))
        self.assertEqual(list(guard), [0x77] * 64)


class IndexObject(object):
    """An integer type of a library (a numpy integer, say): no int itself,
    an integer through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class MacValues(unittest.TestCase):
    def test_the_mac_value_takes_any_integer_object(self):
        qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)
        h = qx.QXPhyEnumDevice(0)["deviceHandle"]
        values = [IndexObject(-1), IndexObject(2 ** 40 + 5), True]
        try:
            import numpy
            values += [numpy.uint32(0xFFFFFFFF), numpy.int64(-5)]
        except ImportError:
            pass
        for value in values:
            self.assertEqual(qx.QXMacWriteReg(h, 0x10, value), qx.QXMacWriteReg(h, 0x10, int(value.__index__())),
                             repr(value))
        for value in (1.5, "12", None):
            self.assertRaises(TypeError, qx.QXMacWriteReg, h, 0x10, value)


class BuffersPastIntRange(unittest.TestCase):
    """A buffer longer than a C int: Python 2's "w#" refuses it with
    OverflowError, and Python 3 refuses it the same way rather than handing
    a part of it to the device. The mapping is never touched, so it costs
    address space only."""

    def setUp(self):
        try:
            self.huge = mmap.mmap(-1, 2 ** 31 + 1)
        except (OverflowError, EnvironmentError, ValueError):
            self.skipTest("no room for a 2 GiB mapping")
        self.addCleanup(self.huge.close)
        qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)
        self.handle = qx.QXPhyEnumDevice(0)["deviceHandle"]

    def test_each_buffer_position_raises_overflow(self):
        small = buf(4)
        h = self.handle
        calls = [
            lambda: qx.QXPhyReadMem(h, 0, 0, self.huge),
            lambda: qx.QXPhyWriteMem(h, 0, 0, self.huge),
            lambda: qx.QXPhyJtagIR(h, self.huge, 8, small),
            lambda: qx.QXPhyJtagIR(h, small, 8, self.huge),
            lambda: qx.QXPhyJtagDR(h, self.huge, 8, small, 0),
            lambda: qx.QXPhyJtagDR(h, small, 8, self.huge, 0),
        ]
        for call in calls:
            self.assertRaises(OverflowError, call)
        self.assertEqual(small.tolist(), [0, 0, 0, 0])
        # Every buffer was let go: an export still held would make close
        # raise BufferError under Python 3.
        self.huge.close()


class BadConfiguration(unittest.TestCase):
    def test_any_integer_switches_give_zero_and_a_well_formed_listing(self):
        values = [0, 1, -1, 2, 0x10000, 2 ** 31 - 1, -2 ** 31]
        for position in range(6):
            for value in values:
                args = [0] * 6
                args[position] = value
                self.assertEqual(qx.QXPhySetConfig(*args), 0, args)
                rows = listing()
                self.assertTrue(len(rows) <= 63)
                self.assertEqual(qx.QXPhyEnumDevice(len(rows))["status"] in (2, 3), True)

    def test_bad_values_raise_and_leave_the_table_alone(self):
        qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)
        before = listing()
        for _, value, outcome in BAD_VALUES:
            if outcome["i"] is None:
                continue
            for position in range(6):
                args = [1, 0, 0, 0, 0, 1]
                args[position] = value
                self.assertRaises(outcome["i"], qx.QXPhySetConfig, *args)
        self.assertEqual(listing(), before)


if __name__ == "__main__":
    unittest.main()
