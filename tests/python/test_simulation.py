"""The simulated board through the module, under Python 2.7 and 3: the six
devices, register reads and writes that reach the models, memory and MAC
calls on simulated rows. One process runs every case, so the instance
counters go on from case to case: the first listing is taken at import."""
import array
import os
import subprocess
import sys
import unittest

import QXPrimitives as qx
from qx_catalogue import (MODEL_QUARN, MODEL_SHARED, MODEL_SOLEN, REVISION_MIREL, REVISION_OCTEN, VENDOR_ID_HIGH,
                          ident)
from qx_listing import listing as table

def listing():
    qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)
    return table()


def summary(rows):
    return [(d["deviceInterfaceType"], d["deviceInterfaceAddress"], d["numPorts"]) for d in rows]


FIRST = listing()

# The simulated Solen and Quarn are revision 1.
SOLEN, QUARN = ident(MODEL_SOLEN, 1), ident(MODEL_QUARN, 1)
MIREL, OCTEN = ident(MODEL_SHARED, REVISION_MIREL), ident(MODEL_SHARED, REVISION_OCTEN)


class Listing(unittest.TestCase):
    def test_first_listing_is_the_six_chips(self):
        self.assertEqual(summary(FIRST), [(2, 1, 1), (2, 2, 1), (2, 1, 1), (3, 1, 8), (1, 2, 1), (0, 1, 4)])
        for d in FIRST:
            self.assertEqual(set(d), set(["status", "deviceHandle", "deviceInterfaceType",
                                          "deviceInterfaceAddress", "numPorts"]))
        ids = [qx.QXPhyReadReg(d["deviceHandle"], 0, 3) for d in FIRST]
        self.assertEqual(ids, [(0, SOLEN), (0, SOLEN), (0, MIREL), (0, OCTEN), (0, MIREL), (0, QUARN)])
        for d in FIRST:
            self.assertEqual(qx.QXPhyReadReg(d["deviceHandle"], 0, 2), (0, VENDOR_ID_HIGH))

    def test_each_listing_continues_the_solen_and_mirel_numbers(self):
        before = summary(listing())
        after = summary(listing())
        for i in (0, 1, 2, 4):
            self.assertEqual(after[i][1], before[i][1] + 2, i)
        self.assertEqual([r[0] for r in after], [2, 2, 1, 3, 1, 0])  # both Mirels now type 1
        self.assertEqual(after[3], (3, 1, 8))
        self.assertEqual(after[5], (0, 1, 4))

    def test_listing_ends_with_status_3(self):
        rows = listing()
        self.assertEqual(qx.QXPhyEnumDevice(len(rows)), {"status": 3})


class Registers(unittest.TestCase):
    def setUp(self):
        self.rows = listing()
        self.solen, self.octen, self.quarn = self.rows[0], self.rows[3], self.rows[5]

    def h(self, row):
        return row["deviceHandle"]

    def test_links_are_up_at_load(self):
        self.assertEqual(qx.QXPhyReadReg(self.h(self.rows[2]), 0, 16), (0, 0x0615))
        self.assertEqual(qx.QXPhyReadReg(self.h(self.solen), 0, 17), (0, 0x0016))

    def test_write_reaches_the_model_and_a_restart_resolves(self):
        h = self.h(self.octen)
        self.assertEqual(qx.QXPhyWriteReg(h, 2, 0, 0x8000), 0)  # reset this port: link bit clear
        self.assertEqual(qx.QXPhyReadReg(h, 2, 17), (0, 0x0012))
        self.assertEqual(qx.QXPhyReadReg(h, 3, 17), (0, 0x0016))
        self.assertEqual(qx.QXPhyWriteReg(h, 2, 0, 0x1340), 0)  # restart negotiation
        self.assertEqual(qx.QXPhyReadReg(h, 2, 17), (0, 0x0016))
        self.assertEqual(qx.QXPhyReadReg(h, 2, 0), (0, 0x1140))

    def test_quarn_chip_reset_reaches_all_four_ports(self):
        h = self.h(self.quarn)
        for port in range(4):
            qx.QXPhyWriteReg(h, port, 20, 0x1234)
        qx.QXPhyWriteReg(self.h(self.octen), 0, 20, 0x1234)
        self.assertEqual(qx.QXPhyWriteReg(h, 1, 22, 0x8000), 0)
        self.assertEqual([qx.QXPhyReadReg(h, p, 20) for p in range(4)], [(0, 0)] * 4)
        self.assertEqual(qx.QXPhyReadReg(self.h(self.octen), 0, 20), (0, 0x1234))

    def test_addresses_across_chips_and_off_the_bus(self):
        self.assertEqual(qx.QXPhyReadReg(self.h(self.octen), 7, 3), (0, OCTEN))
        self.assertEqual(qx.QXPhyReadReg(self.h(self.octen), 8, 3), (0, 0xFFFF))
        self.assertEqual(qx.QXPhyReadReg(self.h(self.rows[2]), 1, 3), (0, OCTEN))
        self.assertEqual(qx.QXPhyReadReg(self.h(self.solen), -1, 3), (0, 0xFFFF))
        self.assertEqual(qx.QXPhyReadReg(self.h(self.solen), 0x40000000, 3), (0, 0xFFFF))
        self.assertEqual(qx.QXPhyReadReg(self.h(self.solen), 0, 32), (0, 0xFFFF))

    def test_traffic_counter_advances_while_counting(self):
        h = self.h(self.solen)
        qx.QXPhyWriteReg(h, 0, 26, 0x8000)
        _, first = qx.QXPhyReadReg(h, 0, 24)
        _, second = qx.QXPhyReadReg(h, 0, 24)
        qx.QXPhyWriteReg(h, 0, 26, 0x0000)
        self.assertTrue(500 <= (second - first) & 0xFFFF <= 5000, (first, second))


class MemoryAndMac(unittest.TestCase):
    def setUp(self):
        self.rows = listing()

    def test_memory_reads_as_aa(self):
        buf = array.array("B", [0x11] * 6)
        self.assertEqual(qx.QXPhyReadMem(self.rows[3]["deviceHandle"], 0, 0x100, buf), 0)
        self.assertEqual(list(buf), [0xAA] * 6)
        self.assertEqual(qx.QXPhyWriteMem(self.rows[3]["deviceHandle"], 0, 0x100, array.array("B", [1, 2])), 0)

    def test_mac_calls_on_simulated_rows_give_1(self):
        for d in self.rows:
            self.assertEqual(qx.QXMacReadReg(d["deviceHandle"], 0)[0], 1)
            self.assertEqual(qx.QXMacWriteReg(d["deviceHandle"], 0, 0), 1)


class MainJob(unittest.TestCase):
    def test_example_lists_six_devices_with_their_link_state(self):
        here = os.path.dirname(os.path.abspath(__file__))
        script = os.path.join(here, "..", "..", "examples", "list_devices.py")
        out = subprocess.check_output([sys.executable, script]).decode("ascii")
        lines = out.splitlines()
        self.assertEqual(lines[-1], "6 device(s) listed")
        self.assertEqual(len([l for l in lines if l.startswith("device ")]), 6)
        self.assertEqual(len([l for l in lines if l.startswith("    port ")]), 1 + 1 + 1 + 8 + 1 + 4)
        self.assertIn("device 3: interface 3 (USB JTAG), address 1, 8 port(s), id 5158:B49F", out)
        self.assertIn("    port 0: 100 Mb/s, full duplex, link up", out)
        self.assertNotIn("link down", out)


if __name__ == "__main__":
    unittest.main()
