"""The qxphy package under Python 2.7 and 3: listing the simulated board,
selection, the decoder against the simulated chips' registers, read-modify-
write, memory, and the causes that failures carry."""
import unittest

import qxphy
from qxphy import registers

# 5158:B4xx read back into the OUI's usual written form (bit 1 of the OUI is
# the least significant bit of its first octet).
VENDOR_OUI = 0x286AB4


def sim():
    return qxphy.configure(sim=True)


class Listing(unittest.TestCase):
    def test_the_six_simulated_devices(self):
        devices = sim()
        # The first 10/100 chip reports the driver's type on the process's
        # first listing only, the parallel port's on later ones.
        got = [(d.index, d.interface_name, d.port_count, d.model, d.revision) for d in devices]
        self.assertEqual(got, [(0, "diag", 1, 7, 1), (1, "diag", 1, 7, 1), (2, devices[2].interface_name, 1, 9, 0),
                               (3, "jtag", 8, 9, 15), (4, "lpt", 1, 9, 0), (5, "none", 4, 8, 1)])
        self.assertIn(devices[2].interface_name, ("diag", "lpt"))
        for d in devices:
            self.assertTrue(d.simulated)
            self.assertEqual(d.identifier >> 16, 0x5158)
            self.assertEqual(registers.decode_identifier(d.identifier >> 16, d.identifier & 0xFFFF)["oui"],
                             VENDOR_OUI)
            self.assertEqual(set(d.as_dict()), set(["index", "interface", "interface_name", "address", "name",
                                                    "ifname", "ports", "simulated", "identifier", "model",
                                                    "revision"]))

    def test_nothing_enabled_lists_nothing(self):
        self.assertEqual(qxphy.configure(), [])

    def test_select_by_index_and_by_interface_address(self):
        devices = sim()
        self.assertIs(qxphy.select(devices, 3), devices[3])
        self.assertIs(qxphy.select(devices, "0x3"), devices[3])
        self.assertIs(qxphy.select(devices, "jtag:%d" % devices[3].address), devices[3])
        self.assertIs(qxphy.select(devices, "none:%d" % devices[5].address), devices[5])
        for selector, error in [("9", LookupError), ("lpt:99", LookupError), ("x", ValueError),
                                ("jtag:x", ValueError)]:
            self.assertRaises(error, qxphy.select, devices, selector)

    def test_an_ambiguous_selector_names_its_matches(self):
        devices = sim()
        # In a fresh process two chips report diag:1; here the counters have
        # moved on, so two are made to collide.
        devices[1].address = devices[0].address
        devices[0].name = devices[1].name = "diag:%d@" % devices[0].address
        with self.assertRaises(LookupError) as cm:
            qxphy.select(devices, "diag:%d" % devices[0].address)
        self.assertIn("ambiguous", str(cm.exception))
        self.assertIn("(0), ", str(cm.exception))
        self.assertIn("(1)", str(cm.exception))


class Decoder(unittest.TestCase):
    """The decoder against what the simulated chips hold after reset."""

    def setUp(self):
        self.devices = sim()
        self.octen, self.mirel = self.devices[3], self.devices[2]

    def fields(self, device, reg, port=0):
        return registers.decode(reg, device.read(port, reg))["fields"]

    def test_gigabit_chip_after_reset(self):
        control = self.fields(self.octen, 0)
        self.assertTrue(control["autoneg_enable"])
        self.assertTrue(control["full_duplex"])
        self.assertFalse(control["restart_autoneg"])  # cleared by the negotiation
        self.assertFalse(control["reset"])
        status = self.fields(self.octen, 1)
        self.assertTrue(status["autoneg_complete"])
        self.assertTrue(status["link_up"])
        self.assertTrue(status["extended_status"])
        ctrl1000, stat1000 = self.fields(self.octen, 9), self.fields(self.octen, 10)
        self.assertTrue(ctrl1000["1000base_t_full"])
        self.assertTrue(stat1000["partner_1000base_t_full"])
        ident = self.fields(self.octen, 3, port=7)
        self.assertEqual((ident["model"], ident["revision"], ident["oui_bits_19_24"]), (9, 15, 0x2D))

    def test_ten_hundred_chip_advertises_no_gigabit(self):
        adv = self.fields(self.mirel, 4)
        self.assertTrue(adv["100base_tx_full"])
        self.assertEqual(adv["selector_name"], "IEEE 802.3")
        self.assertEqual(self.fields(self.mirel, 3)["model"], 9)

    def test_values_against_the_register_layouts(self):
        cases = [
            (0, 0x2100, {"forced_speed_mbps": 100, "full_duplex": True, "autoneg_enable": False}),
            (0, 0x0040, {"forced_speed_mbps": 1000, "speed_select_msb": True, "speed_select_lsb": False}),
            (0, 0x2040, {"forced_speed_mbps": None}),
            (0, 0x8800, {"reset": True, "power_down": True, "isolate": False}),
            (1, 0x0004, {"link_up": True, "autoneg_complete": False, "jabber_detect": False}),
            (2, 0x5158, {"oui_bits_3_18": 0x5158}),
            (3, 0xB49F, {"oui_bits_19_24": 0x2D, "model": 9, "revision": 15}),
            (4, 0x8C01, {"next_page": True, "pause_asymmetric": True, "pause": True, "selector": 1}),
            (5, 0x4000, {"acknowledge": True, "next_page": False}),
            (5, 0x0003, {"selector": 3, "selector_name": "IEEE 802.5"}),
            (4, 0x0004, {"selector": 4, "selector_name": "IEEE 1394"}),
            (4, 0x001F, {"selector": 31, "selector_name": "reserved"}),
            (6, 0x0010, {"parallel_detection_fault": True, "page_received": False}),
            (7, 0xA7FF, {"next_page": True, "message_page": True, "toggle": False, "code": 0x7FF}),
            (8, 0x5800, {"acknowledge": True, "acknowledge_2": True, "toggle": True, "code": 0}),
            (9, 0x3E00, {"test_mode": 1, "test_mode_name": "transmit waveform", "master_slave_manual": True,
                         "master_slave_master": True, "multiport_device": True, "1000base_t_full": True}),
            (9, 0xE000, {"test_mode": 7, "test_mode_name": "reserved"}),
            (10, 0x80FF, {"master_slave_fault": True, "idle_error_count": 255}),
            (15, 0x3000, {"1000base_t_full": True, "1000base_t_half": True, "1000base_x_full": False}),
        ]
        for reg, value, expected in cases:
            fields = registers.decode(reg, value)["fields"]
            for key, want in expected.items():
                self.assertEqual(fields[key], want, (reg, hex(value), key))

    def test_identifier_registers_give_the_oui_in_its_written_form(self):
        # Registers 2 and 3 carry OUI bits 3 to 24, each octet least
        # significant bit first: the makers' published identifiers below
        # must come back as their OUIs.
        cases = [
            (0x0020, 0x60E0, 0x001018, 14, 0),   # 00-10-18
            (0x001C, 0xC916, 0x00E04C, 17, 6),   # 00-E0-4C
            (0x0022, 0x1622, 0x0010A1, 34, 2),   # 00-10-A1
            (0x5158, 0xB49F, VENDOR_OUI, 9, 15),
        ]
        for id1, id2, oui, model, revision in cases:
            got = registers.decode_identifier(id1, id2)
            self.assertEqual((got["oui"], got["model"], got["revision"]), (oui, model, revision),
                             (hex(id1), hex(id2), hex(got["oui"])))

    def test_every_bit_key_names_exactly_one_bit(self):
        for reg in (0, 1, 4, 5, 6, 9, 10, 15):
            seen = set()
            for bit in range(16):
                d = registers.decode(reg, 1 << bit)["fields"]
                on = [k for k, v in d.items() if v is True]
                self.assertLessEqual(len(on), 1, (reg, bit, on))
                for k in on:
                    self.assertNotIn(k, seen, (reg, k))
                    seen.add(k)

    def test_registers_without_a_layout_and_the_text(self):
        self.assertEqual(registers.decode(17, 0x0016)["fields"], {})
        self.assertEqual(registers.register_name(17), "vendor")
        self.assertEqual(registers.register_name(12), "PSE status")
        line = registers.text(registers.decode(0, 0x1140))
        self.assertIn("control", line)
        self.assertIn("0x1140", line)
        self.assertIn("autoneg_enable", line)
        self.assertNotIn("reset", line)
        self.assertRaises(ValueError, registers.decode, 32, 0)
        self.assertRaises(ValueError, registers.decode, 0, 0x10000)


class Access(unittest.TestCase):
    def setUp(self):
        self.devices = sim()
        self.solen, self.octen = self.devices[0], self.devices[3]

    def test_modify_changes_only_the_masked_bits(self):
        d = self.octen
        d.write(2, 4, 0xA5A5)
        d.write(3, 4, 0x1234)
        old, new = d.modify(2, 4, 0x0FF0, 0x5AFF)
        self.assertEqual((old, new), (0xA5A5, 0xAAF5))
        self.assertEqual(d.read(2, 4), 0xAAF5)
        self.assertEqual(d.read(3, 4), 0x1234)  # the sibling port untouched

    def test_write_reaches_the_model(self):
        d = self.octen
        d.write(1, 0, 0x8000)  # reset through register 0: link bit reads 0
        self.assertEqual(d.read(1, 17) & 0x0004, 0)
        d.modify(1, 0, 0x0200, 0x0200)  # restart negotiation
        self.assertEqual(d.read(1, 17) & 0x0004, 0x0004)

    def test_memory(self):
        data = self.solen.read_mem(0, 0x100, 5)
        self.assertIsInstance(data, bytes)
        self.assertEqual(data, b"\xaa" * 5)
        self.assertEqual(self.solen.read_mem(0, 0, 0), b"")
        self.solen.write_mem(0, 0x10, b"\x01\x02")
        self.solen.write_mem(0, 0x10, bytearray(3))
        self.solen.write_mem(0, 0x10, b"")

    def test_arguments_out_of_range_are_refused_before_any_call(self):
        d = self.octen
        for call in [lambda: d.read(8, 0), lambda: d.read(-1, 0), lambda: d.read(0, 32),
                     lambda: d.write(0, 0, 0x10000), lambda: d.modify(0, 0, 0x10000, 0),
                     lambda: d.jtag_ir(0x800, 11), lambda: d.jtag_dr(0, 0), lambda: d.mac_write(0, 1 << 32)]:
            self.assertRaises(ValueError, call)
        self.assertRaises(TypeError, d.read, "0", 0)

    def test_failures_carry_function_status_and_cause(self):
        cases = [
            (lambda: self.solen.mac_read(0), "QXMacReadReg", 1, "diagnostic driver"),
            (lambda: self.solen.mac_write(4, 0xFFFFFFFF), "QXMacWriteReg", 1, "diagnostic driver"),
            (lambda: self.octen.jtag_reset(), "QXPhyJtagReset", -1, "not a JTAG device"),
            (lambda: self.octen.jtag_ir(1), "QXPhyJtagIR", -1, "not a JTAG device"),
            (lambda: self.octen.jtag_idcode(), "QXPhyJtagIR", -1, "not a JTAG device"),
            (lambda: self.octen.jtag_dr(0, 32, 10), "QXPhyJtagDR", -1, "not a JTAG device"),
        ]
        for call, function, status, cause in cases:
            with self.assertRaises(qxphy.QXError) as cm:
                call()
            e = cm.exception
            self.assertEqual((e.function, e.status), (function, status))
            self.assertIn(cause, e.cause)
            self.assertTrue(str(e).startswith("device "), str(e))
            self.assertNotEqual(str(e).strip(), str(status))

    def test_a_device_of_an_earlier_listing_is_refused(self):
        old = self.octen
        sim()
        with self.assertRaises(qxphy.QXError) as cm:
            old.read(0, 1)
        self.assertIsNone(cm.exception.status)
        self.assertIn("configure", cm.exception.cause)


class FakeModule(object):
    """Stands in for QXPrimitives: one row of a chosen interface whose every
    access answers `status`, to show the cause each transport gives."""

    def __init__(self, interface, status):
        self.interface, self.status = interface, status

    def QXPhySetConfig(self, *args):
        return 0

    def QXPhyEnumDevice(self, index):
        if index:
            return {"status": 3}
        return {"status": 0, "deviceHandle": 1000, "deviceInterfaceType": self.interface,
                "deviceInterfaceAddress": 1, "numPorts": 2}

    def QXPhyReadReg(self, *args):
        return self.status, 0xDEAD

    def QXPhyWriteReg(self, *args):
        return self.status

    def QXPhyReadMem(self, *args):
        return self.status

    QXPhyWriteMem = QXMacWriteReg = QXPhyJtagReset = QXPhyJtagIR = QXPhyJtagDR = QXPhyWriteReg

    def QXMacReadReg(self, *args):
        return self.status, 0xDEAD


class Causes(unittest.TestCase):
    def device(self, interface, status):
        devices = qxphy.configure(lpt=1, diag=True, jtag=True, module=FakeModule(interface, status))
        self.assertEqual(len(devices), 1)
        self.assertIsNone(devices[0].identifier)  # its identifier read failed too
        return devices[0]

    def test_each_transport_names_its_own_cause(self):
        cases = [
            (1, 1, lambda d: d.read(1, 1), "device 0 port 1 register 1: the parallel-port transfer failed"),
            (1, 1, lambda d: d.read_mem(0, 0, 4), "memory window failed on the parallel port"),
            (2, 1, lambda d: d.write(0, 1, 0), "the diagnostic driver refused the request"),
            (2, 1, lambda d: d.mac_read(0x10), "device 0 MAC register 0x10: the diagnostic driver refused"),
            (3, 1, lambda d: d.read(0, 1), "device 0 port 0 register 1: the bridge reported an error or timed out"),
            (3, 1, lambda d: d.write_mem(0, 0, b"x"), "memory window through the bridge failed"),
            (3, 1, lambda d: d.mac_write(0, 0), "not over the USB JTAG"),
            (1, -1, lambda d: d.jtag_reset(), "not a JTAG device: this device is reached over the parallel port"),
            (3, -2, lambda d: d.jtag_ir(0, 16), "the scan was refused"),
            (3, 1, lambda d: d.jtag_dr(0, 32, 5), "the poll saw the error bit or timed out"),
            (3, 7, lambda d: d.jtag_dr(0, 32), "the adapter library failed the scan (result 7)"),
        ]
        for interface, status, call, text in cases:
            d = self.device(interface, status)
            with self.assertRaises(qxphy.QXError) as cm:
                call(d)
            self.assertIn(text, str(cm.exception), (interface, status))
            self.assertEqual(cm.exception.status, status)

    def test_modify_writes_once_and_only_on_a_change(self):
        writes = []
        fake = FakeModule(1, 0)
        fake.QXPhyReadReg = lambda h, p, r: (0, 0x00F0)
        fake.QXPhyWriteReg = lambda h, p, r, v: writes.append((p, r, v)) or 0
        d = qxphy.configure(lpt=1, module=fake)[0]
        self.assertEqual(d.modify(1, 9, 0x0030, 0x0030), (0x00F0, 0x00F0))
        self.assertEqual(writes, [])
        self.assertEqual(d.modify(1, 9, 0x0F00, 0xFFFF), (0x00F0, 0x0FF0))
        self.assertEqual(writes, [(1, 9, 0x0FF0)])

    def test_broadcast_write_carries_the_flag_on_a_real_transport(self):
        writes = []
        fake = FakeModule(1, 0)
        fake.QXPhyWriteReg = lambda h, p, r, v: writes.append(p) or 0
        d = qxphy.configure(lpt=1, module=fake)[0]
        d.write(qxphy.BROADCAST, 0, 0x8000)
        self.assertEqual(writes, [qxphy.BROADCAST])

    def test_jtag_bits_travel_first_bit_in_bit_0_of_byte_0(self):
        seen = []

        def scan(handle, tdi, bits, tdo, *rest):
            seen.append((bytearray(tdi), bits, len(tdo)))
            tdo[0], tdo[1] = 0x34, 0x12
            return 0

        fake = FakeModule(3, 0)
        fake.QXPhyJtagIR = fake.QXPhyJtagDR = scan
        d = qxphy.configure(jtag=True, module=fake)[0]
        self.assertEqual(d.jtag_ir(0x5A3, 11), 0x234)  # 11 bits of 0x1234
        self.assertEqual(seen[0], (bytearray([0xA3, 0x05]), 11, 2))
        self.assertEqual(d.jtag_dr(0xBEEF, 16, 0), 0x1234)


if __name__ == "__main__":
    unittest.main()
