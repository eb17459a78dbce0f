"""The module's surface under Python 2.7 and 3: the method table, argument
formats, results, and what happens with handles no listing returned."""
import array
import ctypes
import sys
import unittest

import QXPrimitives as qx
from qx_listing import listing

PY3 = sys.version_info[0] >= 3


def buf(data):
    """A writable buffer that "w#" (Python 2) and "w*" (Python 3) both take."""
    return array.array("B", bytearray(data))

METHODS = [
    ("QXPhySetConfig", "INTERNAL ONLY: Configures which interfaces will be used"),
    ("QXPhyEnumDevice", "INTERNAL ONLY: Enumerates the available Phy devices"),
    ("QXPhyReadMem", "INTERNAL ONLY: Reads internal memory of a Phy device"),
    ("QXPhyWriteMem", "INTERNAL ONLY: Writes to a Phy device's internal memory"),
    ("QXPhyReadReg", "INTERNAL ONLY: Reads a Phy register"),
    ("QXPhyWriteReg", "INTERNAL ONLY: Writes a Phy register"),
    ("QXMacReadReg", "INTERNAL ONLY: Reads a Mac register"),
    ("QXMacWriteReg", "INTERNAL ONLY: Writes a Mac register"),
    ("QXGetLptPortMap", "INTERNAL ONLY: Returns the machine LPT port map"),
    ("QXPhyJtagReset", "INTERNAL ONLY: Resets the JTAG interface state machine"),
    ("QXPhyJtagIR", "INTERNAL ONLY: Issues an instruction write/read operation to a JTAG device"),
    ("QXPhyJtagDR", "INTERNAL ONLY: Issues an data register write/read operation to a JTAG device"),
]
# The one function beyond the twelve.
NOTES = ("QXAccessNotes", "Returns the reasons the last configuration run kept, as a list of dictionaries")


class MethodTable(unittest.TestCase):
    def test_twelve_functions_and_the_notes_with_their_doc_strings_and_nothing_else(self):
        public = sorted(n for n in dir(qx) if not n.startswith("__"))
        self.assertEqual(public, sorted(name for name, _ in METHODS + [NOTES]))
        for name, doc in METHODS + [NOTES]:
            self.assertEqual(getattr(qx, name).__doc__, doc, name)
            self.assertEqual(getattr(qx, name).__name__, name)

    def test_functions_come_in_table_order(self):
        # Python 3 keeps a module's names in the order the table added them;
        # Python 2's module dict has no order to look at.
        if not PY3:
            self.skipTest("Python 2 dicts are unordered")
        names = [n for n in vars(qx) if n.startswith("QX")]
        self.assertEqual(names, [name for name, _ in METHODS] + [NOTES[0]])

    def test_arguments_are_positional_only(self):
        # METH_VARARGS alone: a keyword argument is refused by the interpreter.
        self.assertRaises(TypeError, qx.QXPhyEnumDevice, index=0)
        self.assertRaises(TypeError, qx.QXGetLptPortMap, anything=1)

    def test_module_has_no_doc_string(self):
        self.assertIsNone(qx.__doc__)


class AccessNotes(unittest.TestCase):
    def test_a_run_that_uses_nothing_keeps_no_note(self):
        qx.QXPhySetConfig(0, 0, 0, 0, 0, 1)
        self.assertEqual(qx.QXAccessNotes(), [])
        self.assertRaises(TypeError, qx.QXAccessNotes, 1)

    def test_notes_are_dictionaries_of_plain_strings(self):
        # Whatever this machine has, a run over every parallel port says
        # something of them: which way a port goes, or that there is none.
        qx.QXPhySetConfig(0, 0, 0xFFFF, 0, 0, 1)
        notes = qx.QXAccessNotes()
        self.assertTrue(notes)
        for note in notes:
            self.assertEqual(sorted(note), ["device", "subject", "text", "transport"])
            self.assertEqual(note["transport"], "lpt")
            for key in ("transport", "subject", "text"):
                self.assertIs(type(note[key]), str)
            self.assertTrue(note["device"] is None or isinstance(note["device"], int))
        # The simulation has nothing to say, and the last run is the one shown.
        qx.QXPhySetConfig(1, 0, 0xFFFF, 0, 0, 1)
        self.assertEqual(qx.QXAccessNotes(), [])


class Configuration(unittest.TestCase):
    def test_everything_off_lists_nothing(self):
        self.assertEqual(qx.QXPhySetConfig(0, 0, 0, 0, 0, 0), 0)
        self.assertEqual(qx.QXPhyEnumDevice(0), {"status": 3})

    def test_negative_index_ends_the_list(self):
        qx.QXPhySetConfig(0, 0, 0, 0, 0, 0)
        self.assertEqual(qx.QXPhyEnumDevice(-1), {"status": 3})

    def test_wrong_argument_count_raises_and_changes_nothing(self):
        qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)
        before = listing()
        self.assertRaises(TypeError, qx.QXPhySetConfig, 0, 0, 0, 0, 0)
        self.assertRaises(TypeError, qx.QXPhySetConfig, 0, 0, 0, 0, 0, 0, 0)
        self.assertEqual(listing(), before)

    def test_int_arguments_out_of_range_raise_overflow(self):
        self.assertRaises(OverflowError, qx.QXPhySetConfig, 2 ** 31, 0, 0, 0, 0, 0)
        self.assertRaises(OverflowError, qx.QXPhyEnumDevice, -2 ** 31 - 1)
        self.assertRaises(OverflowError, qx.QXPhyReadReg, 2 ** 64, 0, 0)
        self.assertRaises(OverflowError, qx.QXPhyReadReg, 0, 2 ** 31, 0)

    def test_non_integers_raise_type_error(self):
        for bad in (None, 1.5, "1", [1]):
            self.assertRaises(TypeError, qx.QXPhyEnumDevice, bad)
            self.assertRaises(TypeError, qx.QXPhyReadReg, 0, bad, 0)

    def test_port_map_ignores_its_arguments(self):
        plain = qx.QXGetLptPortMap()
        self.assertEqual(qx.QXGetLptPortMap(1, 2), plain)
        self.assertEqual(qx.QXGetLptPortMap("anything", None), plain)
        self.assertEqual(plain & ~0xFFFF, 0)


class Buffers(unittest.TestCase):
    def test_read_only_buffers_are_refused(self):
        read_only = [b"abcd", "abcd"]
        if PY3:
            read_only.append(memoryview(b"abcd"))
        for bad in read_only:
            self.assertRaises(TypeError, qx.QXPhyReadMem, 0, 0, 0, bad)
            self.assertRaises(TypeError, qx.QXPhyWriteMem, 0, 0, 0, bad)
            self.assertRaises(TypeError, qx.QXPhyJtagIR, 0, bad, 8, buf(b"\0"))
            self.assertRaises(TypeError, qx.QXPhyJtagIR, 0, buf(b"\0"), 8, bad)
            self.assertRaises(TypeError, qx.QXPhyJtagDR, 0, bad, 8, buf(b"\0"), 0)

    def test_python2_refuses_bytearray_as_its_parser_does(self):
        # "w#" takes only buffers that need no release; bytearray needs one.
        if PY3:
            self.skipTest("Python 3 takes bytearray through w*")
        self.assertRaises(TypeError, qx.QXPhyReadMem, 0, 0, 0, bytearray(4))

    def test_writable_buffers_are_accepted(self):
        writable = [array.array("B", [0] * 4), ctypes.create_string_buffer(4)]
        if PY3:
            writable += [bytearray(4), memoryview(bytearray(4))]
        for good in writable:
            # Handle 0 designates no row: refused with status 1, or with -1
            # (not a JTAG device) by the raw scans.
            self.assertEqual(qx.QXPhyReadMem(0, 0, 0, good), 1)
            self.assertEqual(qx.QXPhyWriteMem(0, 0, 0, good), 1)
            self.assertEqual(qx.QXPhyJtagIR(0, good, 8, good), -1)
            self.assertEqual(qx.QXPhyJtagDR(0, good, 8, good, 0), -1)


class BufferLifetime(unittest.TestCase):
    """A buffer is borrowed for one call: no reference and, under Python 3,
    no export outlives the call, whether it succeeded, was refused or failed
    in the parser after the buffer had been taken."""

    def setUp(self):
        qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)
        self.handle = qx.QXPhyEnumDevice(0)["deviceHandle"]

    def calls(self, b):
        h = self.handle
        return [
            ("read", lambda: qx.QXPhyReadMem(h, 0, 0, b)),
            ("write", lambda: qx.QXPhyWriteMem(h, 0, 0, b)),
            ("read refused", lambda: qx.QXPhyReadMem(0, 0, 0, b)),
            ("IR", lambda: qx.QXPhyJtagIR(h, b, 8, b)),
            ("DR", lambda: qx.QXPhyJtagDR(h, b, 8, b, 0)),
            ("IR bad count", lambda: qx.QXPhyJtagIR(h, b, None, b)),
            ("IR bad out", lambda: qx.QXPhyJtagIR(h, b, 8, b"read-only")),
            ("DR bad limit", lambda: qx.QXPhyJtagDR(h, b, 8, b, None)),
            ("DR extra", lambda: qx.QXPhyJtagDR(h, b, 8, b, 0, 0)),
        ]

    def run_all(self, b):
        for label, call in self.calls(b):
            before = sys.getrefcount(b)
            try:
                call()
            except TypeError:
                pass
            self.assertEqual(sys.getrefcount(b), before, label)
            if PY3 and isinstance(b, bytearray):
                b.append(0)  # raises BufferError while an export is held
                del b[-1]

    def test_no_reference_or_export_outlives_a_call(self):
        self.run_all(buf(b"\0\0\0\0"))
        if PY3:
            self.run_all(bytearray(4))


class UnlistedHandles(unittest.TestCase):
    """Integers that no listing returned reach nothing and crash nothing."""

    HANDLES = [0, 1, -1, 12345, 2 ** 31 - 1, -2 ** 31, 0x7FFFFFFFFFFF]

    def setUp(self):
        qx.QXPhySetConfig(0, 0, 0, 0, 0, 0)

    def test_every_access_function_refuses_them(self):
        for h in self.HANDLES:
            data = buf(b"\x01\x02\x03")
            self.assertEqual(qx.QXPhyReadReg(h, 0, 0), (1, 0xDEAD))
            self.assertEqual(qx.QXPhyWriteReg(h, 0, 0, 0x1234), 1)
            self.assertEqual(qx.QXPhyReadMem(h, 0, 0, data), 1)
            self.assertEqual(qx.QXPhyWriteMem(h, 0, 0, data), 1)
            self.assertEqual(qx.QXMacReadReg(h, 0), (1, 0xDEAD))
            self.assertEqual(qx.QXMacWriteReg(h, 0, 0xFFFFFFFF), 1)
            # Not a JTAG device: the raw scans' 1 is a bridge's error or time-out.
            self.assertEqual(qx.QXPhyJtagReset(h), -1)
            self.assertEqual(qx.QXPhyJtagIR(h, data, 24, data), -1)
            self.assertEqual(qx.QXPhyJtagDR(h, data, 24, data, 10), -1)
            self.assertEqual(data, buf(b"\x01\x02\x03"))

    def test_mac_write_takes_any_value_modulo_2_to_32(self):
        for value in (0, -1, 2 ** 32, 2 ** 63, -2 ** 63):
            self.assertEqual(qx.QXMacWriteReg(0, 0, value), 1)


if __name__ == "__main__":
    unittest.main()
