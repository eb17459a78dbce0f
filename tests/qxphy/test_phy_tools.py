"""qxphy as users of the Linux PHY tools use it, over a stand-in module with
a kernel-reached PHY, a parallel-port PHY and a bridge (fake_board), and
over the simulated board: names, dumps with unreadable registers, MMD
access, scans, the summary, mii-tool's actions, and the one JSON layout."""
import subprocess
import sys
import unittest

import qxphy
from qxphy import control, registers
from qxphy.device import parse_number

from fake_board import FakeBoard, run_cli, run_json

ERROR_KEYS = set(["kind", "usage", "function", "status", "cause", "message", "tried", "notes"])


class Names(unittest.TestCase):
    def test_a_kernel_phy_is_named_by_its_interface(self):
        devices = qxphy.configure(diag=True, module=FakeBoard())
        self.assertEqual([d.name for d in devices], ["eth0", "lpt:1", "jtag:1"])
        self.assertEqual((devices[0].ifname, devices[0].as_dict()["ifname"]), ("eth0", "eth0"))
        self.assertIs(qxphy.select(devices, "eth0"), devices[0])
        self.assertIs(qxphy.select(devices, "diag:2"), devices[0])
        code, out, _ = run_cli(FakeBoard(), "read", "eth0", "0", "1")
        self.assertEqual((code, out.strip()), (0, "0x796D"))
        code, doc, _ = run_json(FakeBoard(), "list")
        self.assertEqual([d["name"] for d in doc["devices"]], ["eth0", "lpt:1", "jtag:1"])

    def test_a_listing_says_what_the_module_notes_of_each_row(self):
        code, out, _ = run_cli(FakeBoard(), "list")
        lines = out.splitlines()
        self.assertEqual(code, 0)
        self.assertIn("eth0", lines[0])
        self.assertEqual(lines[1].strip(), "listed: eth0 (e1000e)")
        self.assertIn("jtag:1", lines[3])
        self.assertEqual(lines[4].strip(), "MPSSE adapter FT2232H A")
        self.assertNotIn("no MII", out)  # a note of no row is not a row's

    def test_without_the_notes_the_names_stay_interface_address(self):
        devices = qxphy.configure(diag=True, module=FakeBoard(notes=False))
        self.assertEqual([(d.name, d.ifname) for d in devices], [("diag:2", None), ("lpt:1", None), ("jtag:1", None)])

    def test_every_listed_name_selects_its_own_device(self):
        # The simulated board lists two chips as diag:1 in a fresh process.
        child = ("import qxphy\nd = qxphy.configure(sim=True)\n"
                 "print(' '.join(x.name for x in d))\n"
                 "print(all(qxphy.select(d, x.name) is x for x in d))\n")
        out = subprocess.check_output([sys.executable, "-c", child]).decode().split("\n")
        names = out[0].split()
        self.assertEqual(len(set(names)), 6, names)
        self.assertEqual(names[:3], ["diag:1@0", "diag:2", "diag:1@2"])
        self.assertEqual(out[1], "True")
        with self.assertRaises(LookupError) as cm:
            qxphy.select(qxphy.configure(sim=True) * 2, "jtag:1")
        self.assertIn("ambiguous", str(cm.exception))

    def test_numbers_are_read_alike_by_both_interpreters(self):
        for text, value in [("010", 10), ("0x1F", 31), ("-0x10", -16), (" 7 ", 7), ("+3", 3)]:
            self.assertEqual(parse_number(text), value, text)
        for text in ["1_0", "0o7", "0b1", "", "x", u"\u0663", "10L"]:
            self.assertRaises(ValueError, parse_number, text)
        board = FakeBoard()
        board.rows *= 4
        devices = qxphy.configure(diag=True, module=board)
        self.assertIs(qxphy.select(devices, "010"), devices[10])
        self.assertIs(qxphy.select(devices, "%d" % 8), devices[8])


class Dump(unittest.TestCase):
    def test_refused_registers_show_as_unreadable_and_the_rest_is_kept(self):
        code, out, err = run_cli(FakeBoard(), "dump", "eth0")
        self.assertEqual(code, 0, err)
        lines = [l for l in out.splitlines() if l.startswith("  ")]
        self.assertEqual(len(lines), 32)
        self.assertIn("unreadable: the diagnostic driver refused", lines[7])
        self.assertIn("0x796D", lines[1])
        code, doc, _ = run_json(FakeBoard(), "dump", "eth0")
        regs = doc["ports"][0]["registers"]
        self.assertEqual([r["register"] for r in regs if r["error"]], [7, 8, 11, 12, 13, 14])
        self.assertEqual((regs[7]["value"], regs[15]["value"], doc["error"]), (None, 0x3000, None))

    def test_a_device_that_answers_nothing_fails(self):
        board = FakeBoard()
        board.rows[0][2][0].refused = set(range(32))
        code, doc, err = run_json(board, "dump", "eth0")
        self.assertEqual((code, doc["error"]["kind"]), (1, "access"))
        self.assertEqual(len(doc["ports"][0]["registers"]), 32)


class Mmd(unittest.TestCase):
    def test_clause45_where_the_transport_carries_it(self):
        board = FakeBoard()
        eth0 = qxphy.configure(diag=True, module=board)[0]
        self.assertEqual(eth0.read_mmd(0, 1, 0), 0x2040)
        eth0.write_mmd(0, 3, 0x8000, 0x1234)
        self.assertEqual(board.requests[-1], ("write", 0, 0x20030000, 0x8000, 0x1234))
        code, doc, _ = run_json(board, "read", "eth0", "0", "3:0x8000")
        self.assertEqual((code, doc["mmd"], doc["register"], doc["value"]), (0, 3, 0x8000, 0x1234))

    def test_annex_22d_through_registers_13_and_14_on_any_transport(self):
        board = FakeBoard()
        lpt = qxphy.configure(lpt=1, module=board)[1]
        del board.requests[:]
        self.assertEqual(lpt.read_mmd(0, 7, 60, c22=True), 0x05E0)
        self.assertEqual([r[3:] for r in board.requests],
                         [(13, 0x0007), (14, 60), (13, 0x4007), (14,)])
        code, out, _ = run_cli(board, "write", "--c22", "lpt:1", "0", "7:60", "0x0100/0x0100")
        self.assertEqual(code, 0, out)
        self.assertEqual(board.rows[1][2][0].mmds[(7, 60)], 0x05E0 | 0x0100)

    def test_clause45_is_refused_where_the_transport_has_no_such_frame(self):
        lpt = qxphy.configure(lpt=1, module=FakeBoard())[1]
        self.assertRaises(ValueError, lpt.read_mmd, 0, 1, 0)
        code, out, err = run_cli(FakeBoard(), "read", "lpt:1", "0", "1:0")
        self.assertEqual(code, 2)
        self.assertIn("--c22", err)
        for bad in ("32:0", "1:0x10000", "x:1", "32"):
            self.assertEqual(run_cli(FakeBoard(), "read", "eth0", "0", bad)[0], 2, bad)

    def test_registers_11_to_14_are_named(self):
        names = [registers.register_name(r) for r in range(11, 15)]
        self.assertEqual(names, ["PSE control", "PSE status", "MMD access control", "MMD access address/data"])
        fields = registers.decode(13, 0x4007)["fields"]
        self.assertEqual((fields["function"], fields["devad"], fields["function_name"]),
                         (1, 7, "data, no post increment"))


class Scan(unittest.TestCase):
    def test_every_address_with_failures_reported_and_passed(self):
        board = FakeBoard()
        code, doc, _ = run_json(board, "scan", "lpt:1")
        addresses = doc["addresses"]
        self.assertEqual([a["port"] for a in addresses], list(range(32)))
        self.assertEqual([a["present"] for a in addresses], [True] + [False] * 31)
        code, doc, _ = run_json(board, "scan", "jtag:1")
        self.assertEqual(code, 0)
        self.assertEqual(len(doc["addresses"]), 16)
        self.assertEqual([a["port"] for a in doc["addresses"] if a["present"]], [0, 1])
        self.assertIn("bridge reported an error", doc["addresses"][2]["error"])
        code, out, _ = run_cli(board, "scan", "jtag:1")
        self.assertIn("port  0  id 01410CC2 (oui 00-0A-C2", out)
        self.assertIn("port  5  unreadable:", out)


class Summary(unittest.TestCase):
    def test_the_line_mii_tool_prints(self):
        full = {0: 0x1140, 1: 0x796D, 4: 0x01E1, 5: 0x41E1, 9: 0x0300, 10: 0x3C00}
        cases = [
            ({}, "1000baseT-FD, link up, autoneg complete"),
            ({10: 0x0400}, "1000baseT-HD, link up, autoneg complete"),
            ({10: 0}, "100baseTx-FD, link up, autoneg complete"),
            ({10: 0, 5: 0x0021}, "10baseT-HD, link up, autoneg complete"),
            ({10: 0, 5: 0x0001}, "no common mode, link up, autoneg complete"),
            ({1: 0x7949}, "link down, autoneg not complete"),
            ({0: 0x2100}, "100baseTx-FD forced, link up"),
            ({0: 0x0000, 1: 0x7849}, "10baseT-HD forced, link down"),
            ({0: 0x0040}, "1000baseT-HD forced, link up"),
            ({0: 0x1940}, "powered down, link up"),
        ]
        for changed, line in cases:
            regs = dict(full)
            regs.update(changed)
            self.assertEqual(registers.summary(regs), line, changed)

    def test_status_command_and_every_bit_on_request(self):
        code, out, _ = run_cli(FakeBoard(), "status", "lpt:1")
        self.assertEqual(out.strip(), "lpt:1 port 0: 100baseTx-FD forced, link up")
        code, out, _ = run_cli(FakeBoard(), "status", "-v", "eth0")
        self.assertIn("reset=0", out)
        self.assertIn("autoneg_enable", out)
        code, out, _ = run_cli(FakeBoard(), "read", "-v", "eth0", "0", "1")
        self.assertIn("100base_t4=0", out)
        self.assertIn("link_up", out)

    def test_the_link_bit_is_read_twice(self):
        # The link bit latches a loss: the first read of register 1 shows it,
        # the second the link as it is now.
        board = FakeBoard()
        phy = board.rows[0][2][0]
        reads = []
        phy_read = phy.read

        def latched(reg):
            reads.append(reg)
            status, value = phy_read(reg)
            return (status, value & ~0x0004) if reg == 1 and reads.count(1) == 1 else (status, value)

        phy.read = latched
        eth0 = qxphy.configure(diag=True, module=board)[0]
        del reads[:]
        self.assertEqual(control.summary(eth0, 0), "1000baseT-FD, link up, autoneg complete")


class Actions(unittest.TestCase):
    def setUp(self):
        self.board = FakeBoard()
        self.eth0, self.lpt = qxphy.configure(diag=True, module=self.board)[:2]

    def test_each_action_changes_its_bits_alone(self):
        cases = [
            (["restart-aneg", "eth0", "0"], [(0, 0x1340)]),
            (["reset", "eth0", "0"], [(0, 0x9140)]),
            (["loopback", "eth0", "0", "on"], [(0, 0x5140)]),
            (["loopback", "eth0", "0", "off"], [(0, 0x1140)]),
            (["force", "eth0", "0", "10baseT-FD"], [(0, 0x0100)]),
            (["advertise", "eth0", "0", "100baseTx-FD", "1000baseT-FD"], [(4, 0x0101), (9, 0x0200), (0, 0x1340)]),
            (["advertise", "lpt:1", "0", "10baseT-HD"], [(4, 0x0021), (0, 0x3300)]),
        ]
        for args, expected in cases:
            board = FakeBoard()
            code, doc, err = run_json(board, *args)
            self.assertEqual(code, 0, (args, err))
            self.assertEqual([(c["register"], c["new"]) for c in doc["changes"]], expected)
            dev = qxphy.select(qxphy.configure(diag=True, module=board), args[1])
            for reg, value in expected:
                self.assertEqual(dev.read(0, reg), value, (args, reg))

    def test_what_the_status_registers_rule_out_is_refused(self):
        self.lpt.write(0, 1, 0x784D & ~0x0008)  # no auto-negotiation ability
        cases = [
            (["advertise", "lpt:1", "0", "1000baseT-FD"], 1, "don't list 1000baseT-FD"),
            (["restart-aneg", "lpt:1", "0"], 1, "can't auto-negotiate"),
            (["force", "lpt:1", "0", "100baseT4"], 1, "don't list 100baseT4"),
            (["force", "eth0", "0", "1000baseT-FD"], 2, "invalid choice"),
            (["advertise", "eth0", "0", "2500baseT"], 2, "invalid choice"),
            (["loopback", "eth0", "0", "maybe"], 2, "invalid"),
        ]
        before = dict(self.board.rows[1][2][0].regs)
        for args, code, text in cases:
            got, out, err = run_cli(self.board, *args)
            self.assertEqual(got, code, (args, err))
            self.assertIn(text, err, args)
        self.assertEqual(self.board.rows[1][2][0].regs, before)

    def test_write_value_mask_is_a_read_modify_write(self):
        code, doc, _ = run_json(self.board, "write", "eth0", "0", "0", "0x4000/0x4000")
        self.assertEqual((code, doc["changes"]), (0, [{"port": 0, "old": 0x1140, "new": 0x5140}]))
        self.assertEqual(self.board.rows[0][2][0].regs[0], 0x5140)
        code, _, err = run_cli(self.board, "write", "eth0", "0", "0", "0x4000/0x10000")
        self.assertEqual(code, 2, err)


class AllPorts(unittest.TestCase):
    def test_every_port_of_the_simulated_board_is_written(self):
        octen = qxphy.configure(sim=True)[3]
        octen.write(0 | qxphy.BROADCAST, 4, 0x0061)
        self.assertEqual([octen.read(p, 4) for p in range(8)], [0x0061] * 8)
        code, out, err = run_cli(__import__("QXPrimitives"), "--sim", "write", "3", "0", "4", "0x1e1", "--all-ports")
        self.assertEqual(code, 0, err)
        octen = qxphy.configure(sim=True)[3]
        self.assertEqual([octen.read(p, 4) for p in range(8)], [0x01E1] * 8)
        code, out, err = run_cli(__import__("QXPrimitives"), "--sim", "write", "3", "8", "4", "0", "--all-ports")
        self.assertEqual(code, 2)
        self.assertIn("port 8 is out of range", err)


class Memory(unittest.TestCase):
    def test_a_read_is_bounded_by_the_window(self):
        solen = qxphy.configure(sim=True)[0]
        self.assertEqual(solen.read_mem(0, 0xFFF0, 16), b"\xaa" * 16)
        for address, length in [(0, 0x7FFFFFFF), (0xFFF0, 17), (0x10000, 1), (0, 0x10001)]:
            self.assertRaises(ValueError, solen.read_mem, 0, address, length)
        self.assertEqual(len(solen.read_mem(0, 0, 0x10000)), 0x10000)
        code, doc, err = run_json(__import__("QXPrimitives"), "--sim", "mem", "read", "0", "0", "0", "0x7FFFFFFF")
        self.assertEqual((code, doc["error"]["kind"]), (2, "usage"))
        self.assertIn("length 2147483647 is out of range (0 to 65536)", err)


class OneJsonLayout(unittest.TestCase):
    def check(self, code, out, expected_code, kind):
        doc = cli_json(out)
        self.assertEqual(code, expected_code, out)
        self.assertIn("command", doc)
        if kind is None:
            self.assertIsNone(doc["error"])
        else:
            self.assertEqual(set(doc["error"]), ERROR_KEYS)
            self.assertEqual(doc["error"]["kind"], kind)
        return doc

    def test_every_outcome_is_one_document(self):
        qx = __import__("QXPrimitives")
        cases = [
            (["--sim", "read", "0", "0", "1"], 0, None),
            (["--sim", "read", "0", "0", "x"], 2, "usage"),
            (["--sim", "read", "9", "0", "0"], 2, "usage"),
            (["--sim", "mac", "read", "0", "0"], 1, "access"),
            (["--jtag", "list"], 1, "nothing found"),
            (["--jtag", "read", "0", "0", "1"], 1, "nothing found"),
            (["--sim", "watch", "0", "0", "1", "--interval", "-1"], 2, "usage"),
        ]
        for args, code, kind in cases:
            got, out, _ = run_cli(qx, "--json", *args)
            self.check(got, out, code, kind)

    def test_the_version_too(self):
        code, out, _ = run_cli(__import__("QXPrimitives"), "--json", "--version")
        doc = self.check(code, out, 0, None)
        self.assertEqual(doc["version"], qxphy.__version__)

    def test_ctrl_c_and_internal_errors(self):
        for raised, code, kind in [("KeyboardInterrupt()", 130, "interrupted"),
                                   ("RuntimeError('boom')", 1, "internal"),
                                   ("TypeError('bug')", 1, "internal")]:
            child = ("import sys\nfrom qxphy import cli, device\n"
                     "def configure(**kw):\n    raise %s\n"
                     "device.configure = configure\n"
                     "sys.exit(cli.main(['--sim', '--json', 'dump', '0']))\n" % raised)
            p = subprocess.Popen([sys.executable, "-c", child], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            out, err = p.communicate()
            doc = self.check(p.returncode, out.decode(), code, kind)
            self.assertNotIn(b"Traceback", err)
            if kind == "internal":
                self.assertIn(raised.split("(")[0], doc["error"]["message"])

    def test_a_bad_interval_is_refused_before_any_device_is_touched(self):
        for bad in ("-1", "nan", "inf", "x", "1_0", "1e3"):
            child = ("import sys\nfrom qxphy import cli, device\n"
                     "def configure(**kw):\n    raise RuntimeError('touched')\n"
                     "device.configure = configure\n"
                     "sys.exit(cli.main(['--sim', 'watch', '0', '0', '1', '--interval', %r]))\n" % bad)
            p = subprocess.Popen([sys.executable, "-c", child], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            out, err = p.communicate()
            self.assertEqual(p.returncode, 2, (bad, err))
            self.assertNotIn(b"touched", err)
        self.assertEqual(run_cli(__import__("QXPrimitives"), "--sim", "watch", "0", "0", "1", "--count", "-1")[0], 2)


def cli_json(out):
    import json
    lines = [l for l in out.splitlines() if l.strip()]
    assert len(lines) == 1, out
    return json.loads(lines[0])


if __name__ == "__main__":
    unittest.main()
