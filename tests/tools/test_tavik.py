"""tavik end to end over the emulated board: the library's text passes
through, the result line and exit status follow, and the control transfers
the board saw (logged by the harness at exit) are the ones the command
asks for."""
import os
import subprocess
import tempfile
import unittest

TAVIK = os.environ["TAVIK"]


def run(*args, **kw):
    boards = kw.get("boards", 1)
    with tempfile.NamedTemporaryFile(suffix=".log") as log:
        env = dict(os.environ, TAVIK_EMU_BOARDS=str(boards), TAVIK_EMU_LOG=log.name)
        p = subprocess.Popen([TAVIK] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        out, err = p.communicate()
        with open(log.name) as f:
            transfers = [line.split() for line in f.read().splitlines()]
    # (bmRequestType, wValue, wIndex, wLength, ok, data)
    rows = [(int(t[0], 16), int(t[2], 16), int(t[3], 16), int(t[4]), t[5] == "1", t[6] if len(t) > 6 else "")
            for t in transfers]
    return p.returncode, out.decode(), err.decode(), rows


class Usage(unittest.TestCase):
    def test_bad_usage_exits_2_and_touches_no_board(self):
        cases = [[], ["frob"], ["eeprom", "read", "0", "0"], ["eeprom", "read", "0", "0x10000", "1"],
                 ["eeprom", "write", "0", "0", "abc"], ["spi", "read", "0x100"], ["spi", "write", "1"],
                 ["reg", "write", "1", "0x100000000"], ["swif", "go"], ["reset", "extra"],
                 ["--board", "x", "reset"], ["eeprom", "read", "0", "0", "010x"], ["reset", "--board"],
                 ["--board", "0", "reset", "--board", "0"]]
        for args in cases:
            code, out, err, rows = run(*args)
            self.assertEqual(code, 2, args)
            self.assertIn("usage: tavik", err, args)
            self.assertEqual(rows, [], args)
            self.assertNotIn("InitTavik called", out, args)

    def test_version(self):
        code, out, _, _ = run("--version")
        self.assertEqual((code, out.strip()), (0, "tavik " + os.environ["TAVIK_EXPECTED_VERSION"]))


class Commands(unittest.TestCase):
    def test_list(self):
        code, out, _, _ = run("list", boards=2)
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith("InitTavik called\nGetDeviceCount called\n"))
        self.assertIn("board 1\n2 board(s) found", out)
        code, out, _, _ = run("list", boards=0)
        self.assertEqual(code, 1)
        self.assertIn("0 board(s) found (none attached", out)

    def test_no_such_board_is_a_failure_with_its_reason_on_stderr(self):
        for args in (["--board", "1", "reset"], ["reset", "--board", "1"]):
            code, out, err, rows = run(*args)
            self.assertEqual((code, rows), (1, []), args)
            self.assertIn("tavik: no board 1: 1 board(s) found", err, args)
            self.assertNotIn("no board", out, args)
        code, out, err, rows = run("info", boards=0)
        self.assertEqual(code, 1)
        self.assertIn("tavik: no board found", err)

    def test_board_option_anywhere_on_the_line(self):
        for args in (["--board", "1", "eeprom", "read", "1", "0x10", "4"],
                     ["eeprom", "read", "--board", "1", "1", "0x10", "4"],
                     ["eeprom", "read", "1", "0x10", "4", "--board", "1"]):
            code, out, err, rows = run(*args, boards=2)
            self.assertEqual(code, 0, (args, out, err))
            self.assertEqual(rows[0][:4], (0xC0, 0x0010, 0x0216, 4), args)

    def test_info_shows_the_block_in_hex(self):
        code, out, _, rows = run("info")
        self.assertEqual(code, 0)
        self.assertIn("Get System Information called", out)
        # The emulated firmware's block: byte i is i ^ 0x5A.
        self.assertIn("00000000  5a 5b 58 59 5e 5f 5c 5d 52 53 50 51 56 57 54 55  |Z[XY^_\\]RSPQVWTU|", out)
        self.assertEqual(len([l for l in out.splitlines() if l[:1] == "0"]), 16)
        self.assertTrue(out.rstrip().endswith("GetSystemInformation: ok"))
        self.assertEqual(rows[0][:4], (0xC0, 0x0000, 0x0100, 256))

    def test_requests_and_their_transfers(self):
        cases = [
            (["reset"], "ResetTavik: ok", (0x40, 0x0101, 0x0100, 4, True, "42525354")),
            (["eeprom", "read", "1", "0x10", "4"], "ReadEEPROM: ok", (0xC0, 0x0010, 0x0216, 4, True, "FFFFFFFF")),
            (["eeprom", "write", "0", "16", "0a0b0c"], "WriteEEPROM: ok", (0x40, 0x0010, 0x0214, 3, True, "0A0B0C")),
            (["spi", "config", "1", "0", "1", "0", "4", "8"], "ConfigSPI: ok",
             (0x40, 0, 0x0300, 6, True, "010001000408")),
            (["spi", "enable"], "SPI_Enable: ok", (0x40, 1, 0x0301, 0, True, "")),
            (["spi", "read", "0x85"], "ReadSPI: ok", (0xC0, 0xFF85, 0x0302, 1, True, "00")),
            (["spi", "write", "-1", "0x7f"], "WriteSPI: ok", (0x40, 0xFFFF, 0x0302, 1, True, "7F")),
            (["reg", "write", "0x12", "42"], "WriteLocalReg: ok", (0x40, 0x0012, 0x0400, 4, True, "2A000000")),
            (["reg", "read", "0x12"], "ReadLocalReg: ok", (0xC0, 0x0012, 0x0400, 4, True, "00000000")),
            (["swif", "configure"], "ConfigureSWIF: ok", (0x40, 0, 0x1000, 0, True, "")),
            (["swif", "start"], "StartSWIF: ok", (0x40, 0, 0x1001, 0, True, "")),
            (["swif", "write", "414200"], "WriteSWIF: ok", (0x40, 0, 0x1003, 3, True, "414200")),
            # A device code no EEPROM answers to stalls: a failed request.
            (["eeprom", "read", "0x50", "0", "2"], "ReadEEPROM: failed", (0xC0, 0, 0x0250, 2, False, "")),
        ]
        for args, result, transfer in cases:
            code, out, _, rows = run(*args)
            self.assertEqual(code, 0 if result.endswith("ok") else 1, (args, out))
            self.assertEqual(out.rstrip().splitlines()[-1], result, args)
            self.assertEqual(len(rows), 1, (args, rows))
            got = rows[0] if transfer[4] else rows[0][:5] + ("",)
            self.assertEqual(got, transfer, args)

    def test_library_text_passes_through(self):
        code, out, _, _ = run("spi", "read", "0x85")
        self.assertIn("SPI Read... aa=-123 (0xFFFFFF85) v=0 (0x00)", out)
        self.assertIn("\n0x00\nReadSPI: ok", out)
        code, out, _, _ = run("eeprom", "read", "0", "0", "16")
        self.assertIn("EEPROM Read Access... 00, 16", out)
        self.assertIn("00000000  ff ff ff ff", out)
        code, out, _, _ = run("eeprom", "write", "0x50", "0", "0102")
        self.assertEqual(code, 1)
        self.assertIn("ERROR Writing EEPROM 2 0250", out)
        code, out, _, _ = run("reg", "write", "0x12", "0xffffffff")
        self.assertIn("Register Write Request... [0012 / -1 (FFFFFFFF)]", out)

    def test_flash(self):
        with tempfile.NamedTemporaryFile(suffix=".bin") as image:
            image.write(bytes(bytearray(range(256))) * 9)  # 2304 bytes: three chunks
            image.flush()
            code, out, _, rows = run("flash", image.name)
        self.assertEqual(code, 0, out)
        self.assertIn("....", out)
        self.assertIn("firmware installed; 1 board(s) found after the restart", out)
        self.assertTrue(out.rstrip().endswith("InstallFirmware: ok"))
        chunks = [(r[1], r[3]) for r in rows if r[3] > 1]
        self.assertEqual(chunks, [(0x0000, 1024), (0x0400, 1024), (0x0800, 256)])
        # A file that can't be read is found out before any board is looked for.
        code, out, err, rows = run("flash", "/nonexistent/image.bin")
        self.assertEqual((code, rows), (1, []))
        self.assertIn("tavik: /nonexistent/image.bin: ", err)
        self.assertNotIn("InitTavik called", out)


if __name__ == "__main__":
    unittest.main()
