"""The JTAG back end on a machine with no adapter library installed."""
import ctypes.util
import unittest

import QXPrimitives as qx


@unittest.skipIf(ctypes.util.find_library("sfl37x7"), "an adapter library is installed here")
class JtagWithoutAdapterLibrary(unittest.TestCase):
    def test_jtag_run_lists_nothing(self):
        self.assertEqual(qx.QXPhySetConfig(0, 0, 0, 0, 1, 1), 0)
        self.assertEqual(qx.QXPhyEnumDevice(0), {"status": 3})
        # A second run finds nothing either, and nothing breaks.
        self.assertEqual(qx.QXPhySetConfig(0, 0, 0, 0, 1, 1), 0)
        self.assertEqual(qx.QXPhyEnumDevice(0), {"status": 3})


if __name__ == "__main__":
    unittest.main()
