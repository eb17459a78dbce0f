"""The qxphy command end to end, as `python -m qxphy` in a child process:
text and JSON output, exit statuses, numbers in decimal and hex, files.
Every run is a fresh process, so the simulated board starts from its load
state each time (the first listing: two chips at diag:1, listed as diag:1@0
and diag:1@2, jtag:1, lpt:2)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest


def run(*args):
    p = subprocess.Popen([sys.executable, "-m", "qxphy"] + list(args), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    out, err = p.communicate()
    return p.returncode, out.decode("utf-8"), err.decode("utf-8")


def run_json(*args):
    code, out, err = run("--json", *args)
    return code, json.loads(out), err


class ExitStatus(unittest.TestCase):
    def test_statuses_and_messages(self):
        cases = [
            (["--sim", "list"], 0, ""),
            (["--sim", "read", "0", "0", "1"], 0, ""),
            ([], 2, "usage"),
            (["--sim", "read", "0", "0"], 2, "usage"),
            (["--sim", "read", "0", "0", "one"], 2, "not a number"),
            (["--sim", "read", "0", "0", "1_0"], 2, "not a number"),  # Python 3's int() would take it
            (["--sim", "read", "9", "0", "0"], 2, "no device 9"),
            (["--sim", "read", "diag:1", "0", "0"], 2, "ambiguous"),
            (["--sim", "read", "0", "0", "32"], 2, "register 32 is out of range"),
            (["--sim", "read", "jtag:1", "8", "0"], 2, "port 8 is out of range"),
            (["--sim", "write", "0", "0", "4", "0x10000"], 2, "value 65536 is out of range"),
            (["--sim", "mem", "write", "0", "0", "0", "abc"], 2, "neither a file nor"),
            (["--sim", "mac", "read", "0", "0"], 1, "device 0 MAC register 0x0: MAC registers are reached only"),
            (["--sim", "jtag", "idcode", "jtag:1"], 1, "not a JTAG device"),
            (["--sim", "jtag", "dr", "3", "0", "32", "--timeout", "5"], 1, "not a JTAG device"),
        ]
        for args, code, text in cases:
            got, out, err = run(*args)
            self.assertEqual(got, code, (args, out, err))
            self.assertIn(text, err, args)

    def test_ctrl_c_while_the_transports_are_scanned_ends_quietly(self):
        # A real parallel port is calibrated and scanned before watch's loop
        # starts; an interrupt then is as ordinary as one in the loop.
        child = ("import sys\nfrom qxphy import cli, device\n"
                 "def configure(**kw):\n    raise KeyboardInterrupt()\n"
                 "device.configure = configure\n"
                 "sys.exit(cli.main(['--sim', 'watch', '3', '0', '1']))\n")
        p = subprocess.Popen([sys.executable, "-c", child], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = p.communicate()
        self.assertEqual(p.returncode, 130, err)
        self.assertNotIn(b"Traceback", err)

    def test_version(self):
        code, out, err = run("--version")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.strip(), "qxphy " + os.environ.get("QX_EXPECTED_VERSION", "unknown"))

    def test_nothing_found_says_what_was_tried_and_why(self):
        code, out, err = run("--lpt", "0x5", "--diag", "--jtag", "list")
        self.assertEqual(code, 1)
        for name in ("lpt1", "lpt3", "diag", "jtag"):
            self.assertIn(name, err)
        self.assertNotIn("lpt2", err)
        self.assertIn("--sim", err)
        code, doc, _ = run_json("--jtag", "list")
        self.assertEqual(code, 1)
        self.assertEqual(doc["devices"], [])
        self.assertEqual([t["transport"] for t in doc["error"]["tried"]], ["jtag"])
        self.assertTrue(doc["error"]["tried"][0]["reason"])

    def test_nothing_found_shows_the_modules_reasons_not_a_guess(self):
        if os.path.exists("/proc/sys/dev/parport") or os.path.exists("/dev/parport0"):
            self.skipTest("this machine has parallel ports")
        code, doc, _ = run_json("--lpt", "1", "list")
        self.assertEqual(code, 1)
        self.assertEqual([n["transport"] for n in doc["notes"]], ["lpt"])
        self.assertIn("no parallel port found", doc["notes"][0]["text"])
        self.assertIn(doc["notes"][0]["text"], doc["tried"][0]["reason"])
        code, out, err = run("--lpt", "1", "list")
        self.assertIn("no parallel port found", err)
        for guess in ("run as root", "no such parallel port", "check the cable", "driver not installed"):
            self.assertNotIn(guess, err)

    def test_a_device_command_that_finds_nothing_says_what_was_tried(self):
        # Not bad usage: the same command works once the hardware is there.
        for args in (["--lpt", "0x2", "--jtag", "read", "0", "0", "1"], ["--jtag", "dump", "jtag:1"],
                     ["--jtag", "watch", "0", "0", "1", "--count", "1"]):
            code, out, err = run(*args)
            self.assertEqual(code, 1, (args, err))
            self.assertIn("no device found", err, args)
            for name in (["lpt2", "jtag"] if "--lpt" in args else ["jtag"]):
                self.assertIn(name, err, args)
        code, doc, err = run_json("--jtag", "mem", "read", "0", "0", "0", "4")
        self.assertEqual(code, 1)
        self.assertEqual([t["transport"] for t in doc["error"]["tried"]], ["jtag"])
        self.assertIn("no device found", doc["error"]["message"])


class Commands(unittest.TestCase):
    def test_list(self):
        code, out, _ = run("--sim", "list")
        self.assertEqual(len(out.splitlines()), 6)
        self.assertIn("jtag:1", out)
        code, doc, _ = run_json("--sim", "list")
        self.assertEqual(code, 0)
        names = [d["name"] for d in doc["devices"]]
        self.assertEqual(names, ["diag:1@0", "diag:2", "diag:1@2", "jtag:1", "lpt:2", "none:1"])
        octen = doc["devices"][3]
        self.assertEqual((octen["ports"], octen["model"], octen["revision"]), (8, 9, 15))
        self.assertIsInstance(octen["identifier"], int)

    def test_read_in_decimal_and_hex(self):
        self.assertEqual(run("--sim", "read", "3", "7", "3")[1], run("--sim", "read", "0x3", "0x7", "0x3")[1])
        self.assertEqual(run("--sim", "read", "jtag:1", "0", "010")[1], run("--sim", "read", "3", "0", "10")[1])
        code, out, _ = run("--sim", "read", "3", "0", "1")
        self.assertEqual(out.strip(), "0x796D")
        code, doc, _ = run_json("--sim", "read", "3", "0", "0")
        self.assertEqual(doc["value"], 0x1140)
        self.assertTrue(doc["decoded"]["fields"]["autoneg_enable"])
        code, out, _ = run("--sim", "read", "-d", "3", "0", "0")
        self.assertIn("autoneg_enable", out)

    def test_write_and_modify(self):
        code, doc, _ = run_json("--sim", "modify", "jtag:1", "1", "4", "0x0100", "0")
        self.assertEqual(code, 0)
        self.assertEqual((doc["old"], doc["new"]), (0x01E1, 0x00E1))
        code, out, _ = run("--sim", "modify", "3", "1", "4", "0x0100", "0")
        self.assertIn("0x01E1 -> 0x00E1", out)
        code, doc, _ = run_json("--sim", "write", "3", "0", "4", "0x1e1", "--all-ports")
        self.assertEqual((code, doc["value"], doc["all_ports"]), (0, 0x1E1, True))

    def test_dump(self):
        code, doc, _ = run_json("--sim", "dump", "jtag:1")
        self.assertEqual(code, 0)
        self.assertEqual([p["port"] for p in doc["ports"]], list(range(8)))
        regs = doc["ports"][7]["registers"]
        self.assertEqual(len(regs), 32)
        self.assertEqual(regs[3]["fields"]["revision"], 15)
        self.assertEqual(regs[17]["fields"], {})
        code, out, _ = run("--sim", "dump", "0", "0")
        self.assertIn("1000base-t status", out)
        self.assertEqual(len([l for l in out.splitlines() if l.startswith("  ")]), 32)

    def test_memory_to_and_from_files(self):
        scratch = tempfile.mkdtemp()
        try:
            path = os.path.join(scratch, "mem.bin")
            code, doc, _ = run_json("--sim", "mem", "read", "0", "0", "0x100", "20", "-o", path)
            self.assertEqual((code, doc["length"], doc["file"]), (0, 20, path))
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"\xaa" * 20)
            code, out, _ = run("--sim", "mem", "read", "0", "0", "0x10", "17")
            self.assertEqual(out.splitlines()[0], "00000010  " + " ".join(["aa"] * 16) + "  |" + "." * 16 + "|")
            code, doc, _ = run_json("--sim", "mem", "write", "0", "0", "0", path)
            self.assertEqual((code, doc["length"]), (0, 20))
            code, doc, _ = run_json("--sim", "mem", "write", "0", "0", "0", "01 02 0a")
            self.assertEqual((code, doc["length"]), (0, 3))
        finally:
            shutil.rmtree(scratch)

    def test_watch_prints_the_first_values_then_changes(self):
        code, doc, _ = run_json("--sim", "watch", "3", "0", "1", "17", "--count", "3", "--interval", "0")
        self.assertEqual((code, doc["polls"]), (0, 3))
        self.assertEqual([(c["register"], c["value"], c["old"]) for c in doc["changes"]],
                         [(1, 0x796D, None), (17, 0x0016, None)])
        code, out, _ = run("--sim", "watch", "3", "0", "1", "--count", "2", "--interval", "0")
        self.assertEqual(len(out.splitlines()), 1)
        self.assertIn("0x796D", out)

    def test_watch_reports_each_change_with_the_old_value(self):
        # In this process, so the board can be set up first: counting on in
        # the first chip, whose counter window (register 24) then moves on
        # every access.
        import qxphy
        from qxphy import cli
        phy = qxphy.configure(sim=True)[0]
        phy.write(0, 25, 0)
        phy.write(0, 26, 0x8000)
        out = tempfile.TemporaryFile(mode="w+")
        saved, sys.stdout = sys.stdout, out
        try:
            code = cli.main(["--sim", "--json", "watch", "0", "0", "24", "--count", "3", "--interval", "0"])
        finally:
            sys.stdout = saved
            qxphy.configure(sim=True)[0].write(0, 26, 0)
        out.seek(0)
        doc = json.loads(out.read())
        self.assertEqual(code, 0)
        changes = doc["changes"]
        self.assertEqual(len(changes), 3)
        self.assertIsNone(changes[0]["old"])
        for before, after in zip(changes, changes[1:]):
            self.assertEqual(after["old"], before["value"])
            self.assertNotEqual(after["value"], before["value"])

    def test_errors_as_json(self):
        code, doc, err = run_json("--sim", "mac", "read", "0", "0x10")
        self.assertEqual(code, 1)
        self.assertEqual((doc["error"]["function"], doc["error"]["status"]), ("QXMacReadReg", 1))
        self.assertIn("diagnostic driver", doc["error"]["cause"])
        for args in (["--sim", "read", "9", "0", "0"], ["--sim", "read", "0", "x", "0"], ["--sim", "frob"]):
            code, doc, err = run_json(*args)
            self.assertEqual(code, 2, args)
            self.assertTrue(doc["error"]["usage"], args)
            self.assertIn(doc["error"]["cause"], err)


if __name__ == "__main__":
    unittest.main()
