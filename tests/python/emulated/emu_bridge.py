"""What the tests on the emulated build share: the emulator's own C functions,
reached through the module's file, and a JTAG row on the emulated bridge."""
import array
import ctypes

import QXPrimitives as qx
from qx_catalogue import VENDOR_ID_HIGH  # the tests import it from here

EMU = ctypes.CDLL(qx.__file__)
EMU.QXEmuSilenceAfter.argtypes = [ctypes.c_long]
EMU.QXEmuMdioWrites.restype = ctypes.c_uint
EMU.QXEmuSilentPhases.restype = ctypes.c_uint
EMU.QXEmuPortRegister.argtypes = [ctypes.c_int, ctypes.c_int]

# The bridge's own poll limit, in seconds.
POLL_LIMIT = 1.0


def buf(data):
    return array.array("B", bytearray(data))


def bridge_row():
    """Fits a fresh eight-port bridge chip, answering every phase, and lists
    it: the handle of its row."""
    EMU.QXEmuFitBridge()
    qx.QXPhySetConfig(0, 0, 0, 0, 1, 1)
    d = qx.QXPhyEnumDevice(0)
    assert d["status"] == 0 and d["deviceInterfaceType"] == 3, d
    return d["deviceHandle"]


def select_bypass(handle):
    """Loads the all-ones instruction: every data scan then shifts through
    the one-bit bypass register, so zeros in give zeros out, and a raw poll
    never sees done or error."""
    assert qx.QXPhyJtagIR(handle, buf([0xFF, 0x07]), 11, buf(2)) == 0
