"""A stand-in for QXPrimitives with the hardware the simulated board lacks:
a NIC PHY reached through the kernel (clause-45 requests, registers its
driver refuses, the module's access notes naming its interface), a
parallel-port PHY whose registers 13 and 14 lead to its MMDs (IEEE 802.3
Annex 22D), and a bridge with two ports."""
import io
import json
import sys

CLAUSE45 = 0x20000000
BROADCAST = 0x40000000
DEAD = 0xDEAD


class Phy(object):
    """Registers 0 to 31 and MMD registers; `refused` reads fail (status 1)."""

    def __init__(self, regs, refused=(), mmds=None):
        self.regs = dict(regs)
        self.refused = set(refused)
        self.mmds = dict(mmds or {})
        self.mmd_function = 0
        self.mmd_device = 0
        self.mmd_address = 0

    def read(self, reg):
        if reg in self.refused:
            return 1, DEAD
        if reg == 14 and self.mmd_function:
            return 0, self.mmds.get((self.mmd_device, self.mmd_address), 0)
        return 0, self.regs.get(reg, 0)

    def write(self, reg, value):
        if reg in self.refused:
            return 1
        if reg == 13:
            self.mmd_function, self.mmd_device = value >> 14, value & 0x1F
        elif reg == 14 and self.mmd_function == 0:
            self.mmd_address = value
        elif reg == 14:
            self.mmds[(self.mmd_device, self.mmd_address)] = value
        self.regs[reg] = value
        return 0


GIGABIT = {0: 0x1140, 1: 0x796D, 2: 0x0141, 3: 0x0CC2, 4: 0x01E1, 5: 0xC1E1, 9: 0x0300, 10: 0x3C00, 15: 0x3000}
TEN_HUNDRED = {0: 0x2100, 1: 0x784D, 2: 0x0022, 3: 0x1622, 4: 0x01E1, 5: 0x0000}


class FakeBoard(object):
    """Rows: 0 the kernel's eth0 (interface index 2), 1 a parallel-port PHY
    (LPT1), 2 a bridge with two ports. `notes` False leaves QXAccessNotes out,
    as a module built without it."""

    def __init__(self, notes=True):
        self.rows = [(2, 2, [Phy(GIGABIT, refused=(7, 8, 11, 12, 13, 14), mmds={(1, 0): 0x2040, (3, 0): 0x2000})]),
                     (1, 1, [Phy(TEN_HUNDRED, mmds={(7, 60): 0x05E0})]),
                     (3, 1, [Phy(GIGABIT), Phy(GIGABIT)])]
        self.requests = []
        if notes:
            self.QXAccessNotes = lambda: [
                {"transport": "diag", "subject": "lo", "text": "no MII", "device": None},
                {"transport": "diag", "subject": "eth0", "text": "listed: eth0 (e1000e)", "device": 0},
                {"transport": "jtag", "subject": "jtag0", "text": "MPSSE adapter FT2232H A", "device": 2},
            ]

    def QXPhySetConfig(self, *args):
        return 0

    def QXGetLptPortMap(self, *args):
        return 1

    def QXPhyEnumDevice(self, index):
        if not 0 <= index < len(self.rows):
            return {"status": 3}
        kind, address, phys = self.rows[index]
        return {"status": 0, "deviceHandle": 100 + index, "deviceInterfaceType": kind,
                "deviceInterfaceAddress": address, "numPorts": 1 if kind == 1 else len(phys)}

    def _phy(self, handle, port):
        kind, _, phys = self.rows[handle - 100]
        port &= ~(BROADCAST | CLAUSE45 | 0x1F0000)
        if kind == 1:
            port %= 32  # the frame's five address bits: only the first is a PHY
            return phys[0] if port == 0 else None
        return phys[port] if 0 <= port < len(phys) else None

    def QXPhyReadReg(self, handle, port, reg):
        self.requests.append(("read", handle - 100, port, reg))
        phy = self._phy(handle, port)
        if phy is None:
            return (0, 0xFFFF) if self.rows[handle - 100][0] == 1 else (1, DEAD)
        if port & CLAUSE45:
            return 0, phy.mmds.get((port >> 16 & 0x1F, reg), 0)
        return phy.read(reg)

    def QXPhyWriteReg(self, handle, port, reg, value):
        self.requests.append(("write", handle - 100, port, reg, value))
        phy = self._phy(handle, port)
        if phy is None:
            return 1
        if port & CLAUSE45:
            phy.mmds[(port >> 16 & 0x1F, reg)] = value
            return 0
        return phy.write(reg, value)

    def QXPhyReadMem(self, handle, port, address, buf):
        for i in range(len(buf)):
            buf[i] = 0x5A
        return 0


class Captured(object):
    """Standard output and error of an in-process run of the command."""

    def __init__(self):
        self.out = self.err = ""

    def __enter__(self):
        self.saved = sys.stdout, sys.stderr
        sys.stdout, sys.stderr = _text_stream(), _text_stream()
        return self

    def __exit__(self, *exc):
        self.out, self.err = sys.stdout.getvalue(), sys.stderr.getvalue()
        sys.stdout, sys.stderr = self.saved
        return False


def _text_stream():
    if sys.version_info[0] >= 3:
        return io.StringIO()
    import StringIO  # noqa: F401 - Python 2's print writes str, which io.StringIO refuses
    return StringIO.StringIO()


def run_cli(module, *args):
    """(exit status, stdout, stderr) of qxphy over `module`."""
    from qxphy import cli
    saved = sys.modules.get("QXPrimitives")
    sys.modules["QXPrimitives"] = module
    try:
        with Captured() as c:
            try:
                code = cli.main(list(args))
            except SystemExit as e:
                code = e.code
    finally:
        if saved is None:
            del sys.modules["QXPrimitives"]
        else:
            sys.modules["QXPrimitives"] = saved
    return code, c.out, c.err


def run_json(module, *args):
    code, out, err = run_cli(module, "--json", *args)
    return code, json.loads(out), err
