"""The board library through its C ABI, loaded with ctypes as a host program
loads it: the shipped library over libusb (no board attached here), and the
same code built over the emulated board."""
import ctypes
import os
import sys
import tempfile
import unittest


class CapturedStdout(object):
    """Collects what the library prints with printf on file descriptor 1."""

    def __init__(self, libc):
        self.libc = libc
        self.text = b""

    def __enter__(self):
        sys.stdout.flush()
        self.libc.fflush(None)
        self.saved = os.dup(1)
        self.file = tempfile.TemporaryFile()
        os.dup2(self.file.fileno(), 1)
        return self

    def __exit__(self, *exc):
        self.libc.fflush(None)
        os.dup2(self.saved, 1)
        os.close(self.saved)
        self.file.seek(0)
        self.text = self.file.read()
        self.file.close()
        return False


def declare(lib):
    device = ctypes.c_void_p
    u8p = ctypes.POINTER(ctypes.c_uint8)
    signatures = {
        "InitTavik": (ctypes.c_bool, []),
        "GetDeviceCount": (ctypes.c_int, []),
        "OpenDevice": (device, [ctypes.c_int]),
        "GetSystemInformation": (ctypes.c_bool, [device, u8p]),
        "InstallFirmware": (ctypes.c_int, [device, ctypes.c_char_p]),
        "ResetTavik": (ctypes.c_bool, [device]),
        "ReadEEPROM": (ctypes.c_bool, [device, ctypes.c_uint8, ctypes.c_uint16, u8p, ctypes.c_uint16]),
        "WriteEEPROM": (ctypes.c_bool, [device, ctypes.c_uint8, ctypes.c_uint16, u8p, ctypes.c_uint16]),
        "ConfigSPI": (ctypes.c_bool, [device] + [ctypes.c_int8] * 6),
        "SPI_Enable": (ctypes.c_bool, [device]),
        "SPI_Disable": (ctypes.c_bool, [device]),
        "ReadSPI": (ctypes.c_bool, [device, ctypes.c_int8, ctypes.POINTER(ctypes.c_int8)]),
        "WriteSPI": (ctypes.c_bool, [device, ctypes.c_int8, ctypes.c_int8]),
        "ReadLocalReg": (ctypes.c_bool, [device, ctypes.c_uint16, u8p]),
        "WriteLocalReg": (ctypes.c_bool, [device, ctypes.c_uint16, u8p]),
        "ConfigureSWIF": (ctypes.c_bool, [device]),
        "StartSWIF": (ctypes.c_bool, [device]),
        "StopSWIF": (ctypes.c_bool, [device]),
        "WriteSWIF": (ctypes.c_bool, [device, u8p, ctypes.c_uint32]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)  # undecorated name, or AttributeError
        function.restype = restype
        function.argtypes = argtypes
    return lib


LIBC = ctypes.CDLL(None)


class ShippedLibrary(unittest.TestCase):
    def test_exports_load_and_find_no_board(self):
        lib = declare(ctypes.CDLL(os.environ["TAVIK_LIB"]))
        with CapturedStdout(LIBC) as out:
            registered = lib.InitTavik()
            count = lib.GetDeviceCount()
            device = lib.OpenDevice(count)
        self.assertTrue(registered)
        self.assertEqual(count, 0)
        self.assertIsNone(device)
        self.assertEqual(out.text, b"InitTavik called\nGetDeviceCount called\nOpenDevice called\n")

    def test_repeated_init_leaves_no_descriptor_behind(self):
        # Each InitTavik makes a library object and keeps the old one; what
        # they hold of the USB stack is shared, so a host that calls it again
        # and again never runs out of descriptors.
        lib = declare(ctypes.CDLL(os.environ["TAVIK_LIB"]))

        def open_descriptors():
            return len(os.listdir("/proc/self/fd"))

        with CapturedStdout(LIBC):
            self.assertTrue(lib.InitTavik())
            lib.GetDeviceCount()
        after_first = open_descriptors()
        with CapturedStdout(LIBC):
            for _ in range(999):
                lib.InitTavik()
                lib.GetDeviceCount()
        self.assertEqual(open_descriptors(), after_first)


class EmulatedBoard(unittest.TestCase):
    def setUp(self):
        self.lib = declare(ctypes.CDLL(os.environ["TAVIK_EMU_LIB"]))
        self.lib.EmuTransferSetup.restype = ctypes.c_bool
        self.lib.EmuTransferSetup.argtypes = [ctypes.c_int, ctypes.POINTER(ctypes.c_uint16)]

    def setup_of(self, i):
        fields = (ctypes.c_uint16 * 6)()
        self.assertTrue(self.lib.EmuTransferSetup(i, fields))
        return tuple(fields)

    def test_host_session(self):
        lib = self.lib
        board = lib.EmuAttachBoard()
        lib.EmuSetSpiByte(board, 0xFF85, 0x90)
        reg = (ctypes.c_uint8 * 4)(0x2A, 0, 0, 0)
        back = (ctypes.c_uint8 * 4)()
        spi = ctypes.c_int8(0)
        with CapturedStdout(LIBC) as out:
            self.assertTrue(lib.InitTavik())
            self.assertEqual(lib.GetDeviceCount(), 1)
            device = lib.OpenDevice(0)
            self.assertTrue(device)
            self.assertTrue(lib.WriteLocalReg(device, 0x0012, reg))
            self.assertTrue(lib.ReadLocalReg(device, 0x0012, back))
            self.assertTrue(lib.ReadSPI(device, -123, ctypes.byref(spi)))
            self.assertFalse(lib.ReadEEPROM(device, 0x50, 0, back, 4))  # no such EEPROM
        self.assertEqual(list(back), [0x2A, 0, 0, 0])
        self.assertEqual(spi.value, -112)
        self.assertEqual(
            out.text,
            b"InitTavik called\nGetDeviceCount called\nOpenDevice called\n"
            b"\n\nRegister Write Request... [0012 / 42 (0000002A)]"
            b"\n\nRegister Read Response... [0012 / 42 (0000002A)]"
            b"\n\nSPI Read... aa=-123 (0xFFFFFF85) v=-112 (0xFFFFFF90)"
            b"\n\nEEPROM Read Access... 00, 4\n\nERROR Reading EEPROM 0 0250\n")
        self.assertEqual(lib.EmuTransferCount(), 4)
        self.assertEqual(self.setup_of(0), (0x40, 0xA0, 0x0012, 0x0400, 4, 1))
        self.assertEqual(self.setup_of(1), (0xC0, 0xA0, 0x0012, 0x0400, 4, 1))
        self.assertEqual(self.setup_of(2), (0xC0, 0xA0, 0xFF85, 0x0302, 1, 1))
        self.assertEqual(self.setup_of(3), (0xC0, 0xA0, 0x0000, 0x0250, 4, 0))


if __name__ == "__main__":
    unittest.main()
