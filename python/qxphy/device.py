"""Devices over the QXPrimitives module: configuration, listing and access.

Every access makes one call of the module and turns a non-zero status into a
QXError that says which access failed and why, in the words of the transport
that carried it. The module reports only a status; the causes below are what
each back end can mean by it.
"""
from __future__ import absolute_import

import array
import re
import sys

PY3 = sys.version_info[0] >= 3
INTEGERS = (int,) if PY3 else (int, long)  # noqa: F821

INTERFACE_NAMES = {0: "none", 1: "lpt", 2: "diag", 3: "jtag"}
INTERFACE_TITLES = {0: "no transport (simulated)", 1: "parallel port", 2: "diagnostic driver", 3: "USB JTAG"}
# Bit 30 of the port argument: a write that carries it goes to every port of
# the device where the transport supports it.
BROADCAST = 0x40000000

# The raw JTAG calls' own results.
JTAG_NOT_JTAG = -1
JTAG_REFUSED = -2

# The JTAG adapter takes bit counts as 16-bit values.
JTAG_MAX_BITS = 0xFFFF
JTAG_IR_BITS = 11
JTAG_IR_IDCODE = 0x001
JTAG_IDCODE_BITS = 32

# Clause-45 addressing in the port argument, where the transport carries it:
# this bit, and the MMD in bits 20 to 16; the register is then 16 bits wide.
CLAUSE45 = 0x20000000
CLAUSE45_MMD_SHIFT = 16

# IEEE 802.3 Annex 22D: the MMD reached through clause-22 registers 13 and 14.
MMD_ACCESS_CONTROL = 13
MMD_ACCESS_DATA = 14
MMD_FUNCTION_ADDRESS = 0x0000
MMD_FUNCTION_DATA = 0x4000  # data, no post-increment

# The ports the JTAG-to-MDIO bridge's port mask can name.
BRIDGE_PORTS = 16

# The memory window's address register is 16 bits wide.
MEM_WINDOW_SIZE = 0x10000

# Raised by configure() when a later configure() has rebuilt the table: the
# module's handles designate rows, and a row may now hold another device.
_generation = [0]


def _module():
    import QXPrimitives
    return QXPrimitives


class QXError(Exception):
    """A failed access: `function` is the module function that reported it
    (None when the package refused the call itself), `status` its result and
    `cause` the plain reason."""

    def __init__(self, function, status, cause, where=""):
        self.function = function
        self.status = status
        self.cause = cause
        self.where = where
        Exception.__init__(self, "%s: %s" % (where, cause) if where else cause)

    def as_dict(self):
        return {"function": self.function, "status": self.status, "cause": self.cause, "message": str(self)}


class BadArgument(Exception):
    """An argument the package refuses before anything is sent."""


class ArgumentValueError(BadArgument, ValueError):
    pass


class ArgumentTypeError(BadArgument, TypeError):
    pass


_NUMBER = re.compile(r"^[+-]?(0[xX][0-9a-fA-F]+|[0-9]+)$")


def parse_number(text):
    """Decimal, or hexadecimal after 0x, read alike by every interpreter: a
    leading zero is not octal, and neither digit separators nor other
    scripts' digits are taken."""
    s = text.strip() if hasattr(text, "strip") else str(text)
    if not _NUMBER.match(s):
        raise ArgumentValueError("%r is not a number (decimal, or hex with 0x)" % text)
    digits = s.lstrip("+-")
    value = int(digits[2:], 16) if digits[:2].lower() == "0x" else int(digits, 10)
    return -value if s.startswith("-") else value


def new_buffer(data):
    """A writable buffer of the type each interpreter's parser takes for a
    writable one: Python 2's "w#" refuses a bytearray, so an array of bytes
    there; Python 3's parser takes a bytearray. `data` is a length or bytes;
    a length is filled from zero bytes, never from a list of numbers."""
    if isinstance(data, INTEGERS):
        data = bytes(bytearray(data))
    if PY3:
        return bytearray(data)
    return array.array("B", bytes(bytearray(data)))


def buffer_bytes(buf):
    if PY3:
        return bytes(buf)
    return buf.tostring()


def _int_to_bits(value, bits):
    """The scan order of the adapter: first bit in bit 0 of byte 0."""
    n = max(1, (bits + 7) // 8)
    return new_buffer([(value >> (8 * i)) & 0xFF for i in range(n)])


def _bits_to_int(buf, bits):
    raw = bytearray(buffer_bytes(buf))
    value = 0
    for i, byte in enumerate(raw):
        value |= byte << (8 * i)
    return value & ((1 << bits) - 1) if bits > 0 else 0


def _check_range(name, value, low, high):
    if not isinstance(value, INTEGERS):
        raise ArgumentTypeError("%s must be an integer, not %s" % (name, type(value).__name__))
    if value < low or value > high:
        raise ArgumentValueError("%s %d is out of range (%d to %d)" % (name, value, low, high))


def _access_cause(device, kind):
    """What a status 1 of a register, memory or MAC access means on this
    device's transport."""
    if kind == "mac":
        if device.simulated:
            return "MAC registers are reached only through the diagnostic driver, and this device is simulated"
        if device.interface != 2:
            return "MAC registers are reached only through the diagnostic driver, not over the %s" % (
                INTERFACE_TITLES.get(device.interface, "this transport"))
        return "the diagnostic driver refused the request (its device object is closed or the I/O control failed)"
    if device.simulated:
        return "the simulation refused the device handle"
    if kind == "c45":
        return ("the kernel refused the clause-45 request (the interface's driver doesn't take clause-45 "
                "requests, or no such MMD register)")
    if device.interface == 1:
        if kind == "mem":
            return "a register access of the memory window failed on the parallel port"
        return "the parallel-port transfer failed"
    if device.interface == 2:
        return "the diagnostic driver refused the request (its device object is closed or the I/O control failed)"
    if device.interface == 3:
        if kind == "mem":
            return "a register access of the memory window through the bridge failed (bridge error or time-out)"
        return "the bridge reported an error or timed out"
    return "the transport reported a failure"


def _jtag_cause(device, status, polled):
    if status == JTAG_NOT_JTAG:
        if device.simulated:
            return "not a JTAG device: raw scans need the USB JTAG adapter, and this device is simulated"
        return "not a JTAG device: this device is reached over the %s" % INTERFACE_TITLES.get(
            device.interface, "another transport")
    if status == JTAG_REFUSED:
        return "the scan was refused: the bit count needs more bytes than the buffers hold or exceeds 65535"
    if status == 1 and polled:
        return "the poll saw the error bit or timed out"
    return "the adapter library failed the scan (result %d)" % status


class Device(object):
    """One row of the device table, as configure() listed it."""

    def __init__(self, index, listing, simulated, module, generation):
        self.index = index
        self.handle = listing["deviceHandle"]
        self.interface = listing["deviceInterfaceType"]
        self.interface_name = INTERFACE_NAMES.get(self.interface, "type%d" % self.interface)
        self.address = listing["deviceInterfaceAddress"]
        self.port_count = listing["numPorts"]
        self.simulated = simulated
        self._qx = module
        self._generation = generation
        # The kernel's name for the interface behind the row ("eth0"), where
        # the module's notes give one; configure() sets it and the name.
        self.ifname = None
        self.name = self.plain_name
        self.identifier = None
        self.model = None
        self.revision = None
        try:
            high = self.read(0, 2)
            low = self.read(0, 3)
        except QXError:
            return
        self.identifier = (high << 16) | low
        self.model = (low >> 4) & 0x3F
        self.revision = low & 0xF

    @property
    def plain_name(self):
        """The selector form "interface:address"."""
        return "%s:%d" % (self.interface_name, self.address)

    @property
    def clause45(self):
        """Whether the transport carries clause-45 frames: the kernel's MII
        requests do (the driver's stand-in on Linux passes them on, and
        refuses them where the interface's driver doesn't honour them)."""
        return self.interface == 2 and not self.simulated and sys.platform.startswith("linux")

    @property
    def native_broadcast(self):
        """Whether the transport takes BROADCAST itself: the real ones do (the
        bridge's all-ports command, MDIO address 0 on the parallel port, the
        one PHY of a driver port); the simulation would drop the write."""
        return not self.simulated

    def __repr__(self):
        return "<qxphy.Device %d %s, %d port(s)%s>" % (
            self.index, self.name, self.port_count,
            "" if self.identifier is None else ", id %08X" % self.identifier)

    def as_dict(self):
        return {"index": self.index, "interface": self.interface, "interface_name": self.interface_name,
                "address": self.address, "name": self.name, "ifname": self.ifname, "ports": self.port_count,
                "simulated": self.simulated, "identifier": self.identifier, "model": self.model,
                "revision": self.revision}

    # -- helpers --------------------------------------------------------------

    def _where(self, port=None, reg=None, extra=None):
        text = "device %d" % self.index
        if port is not None:
            text += " port %d" % (port & ~BROADCAST)
            if port & BROADCAST:
                text += " (all ports)"
        if reg is not None:
            text += " register %d" % reg
        if extra:
            text += " " + extra
        return text

    def _check_current(self, function, where):
        if self._generation != _generation[0]:
            raise QXError(function, None, "the device list was rebuilt by a later configure(); list the devices again",
                          where)

    def check_port(self, port):
        """Refuses a port the device doesn't have (ValueError)."""
        self._check_port(port)

    def _check_port(self, port, broadcast_allowed=False):
        if broadcast_allowed and isinstance(port, INTEGERS) and port >= 0 and port & BROADCAST:
            return
        _check_range("port", port, 0, max(0, self.port_count - 1))

    # -- registers ------------------------------------------------------------

    def read(self, port, reg):
        """The 16-bit value of register `reg` of `port`."""
        self._check_port(port)
        _check_range("register", reg, 0, 31)
        return self._raw_read(port, reg)

    def write(self, port, reg, value):
        """Writes register `reg`; a port carrying BROADCAST writes every port
        of the device (in one write where the transport can, else port by
        port)."""
        self._check_port(port, broadcast_allowed=True)
        _check_range("register", reg, 0, 31)
        _check_range("value", value, 0, 0xFFFF)
        if port & BROADCAST and not self.native_broadcast:
            for each in range(self.port_count):
                self.write(each, reg, value)
            return
        where = self._where(port, reg)
        self._check_current("QXPhyWriteReg", where)
        status = self._qx.QXPhyWriteReg(self.handle, port, reg, value)
        if status != 0:
            raise QXError("QXPhyWriteReg", status, _access_cause(self, "reg"), where)

    def modify(self, port, reg, mask, value):
        """Read-modify-write of the bits set in `mask` alone; returns (old, new).
        Nothing is written when the masked bits already hold `value`."""
        _check_range("mask", mask, 0, 0xFFFF)
        _check_range("value", value, 0, 0xFFFF)
        old = self.read(port, reg)
        new = (old & ~mask & 0xFFFF) | (value & mask)
        if new != old:
            self.write(port, reg, new)
        return old, new

    # -- MMD registers ---------------------------------------------------------

    def _check_mmd(self, port, mmd, reg):
        self._check_port(port)
        _check_range("MMD", mmd, 0, 31)
        _check_range("MMD register", reg, 0, 0xFFFF)

    def _check_clause45(self, port, mmd, reg):
        self._check_mmd(port, mmd, reg)
        if not self.clause45:
            raise ArgumentValueError(
                "the %s carries clause-22 frames only: reach MMD %d register %d through registers 13 and 14 "
                "(--c22)" % ("simulation" if self.simulated else INTERFACE_TITLES.get(self.interface, "transport"),
                             mmd, reg))

    def read_mmd(self, port, mmd, reg, c22=False):
        """Register `reg` of MMD `mmd`: a clause-45 read where the transport
        carries one, or with `c22` the indirect access through registers 13
        and 14 that any clause-22 transport can make."""
        if c22:
            self._select_mmd(port, mmd, reg)
            return self.read(port, MMD_ACCESS_DATA)
        self._check_clause45(port, mmd, reg)
        where = self._where(port, extra="MMD %d register %d" % (mmd, reg))
        self._check_current("QXPhyReadReg", where)
        status, value = self._qx.QXPhyReadReg(self.handle, self._clause45_port(port, mmd), reg)
        if status != 0:
            raise QXError("QXPhyReadReg", status, _access_cause(self, "c45"), where)
        return value

    def write_mmd(self, port, mmd, reg, value, c22=False):
        _check_range("value", value, 0, 0xFFFF)
        if c22:
            self._select_mmd(port, mmd, reg)
            self.write(port, MMD_ACCESS_DATA, value)
            return
        self._check_clause45(port, mmd, reg)
        where = self._where(port, extra="MMD %d register %d" % (mmd, reg))
        self._check_current("QXPhyWriteReg", where)
        status = self._qx.QXPhyWriteReg(self.handle, self._clause45_port(port, mmd), reg, value)
        if status != 0:
            raise QXError("QXPhyWriteReg", status, _access_cause(self, "c45"), where)

    @staticmethod
    def _clause45_port(port, mmd):
        return port | CLAUSE45 | mmd << CLAUSE45_MMD_SHIFT

    def _select_mmd(self, port, mmd, reg):
        """Annex 22D: the MMD with the address function, the register
        number, then the MMD with the data function, so that register 14
        is the register's data."""
        self._check_mmd(port, mmd, reg)
        self.write(port, MMD_ACCESS_CONTROL, MMD_FUNCTION_ADDRESS | mmd)
        self.write(port, MMD_ACCESS_DATA, reg)
        self.write(port, MMD_ACCESS_CONTROL, MMD_FUNCTION_DATA | mmd)

    # -- scan -----------------------------------------------------------------

    def scan_ports(self):
        """Every port argument that reaches an MDIO address from this device:
        on the parallel port 0 to 31, which is all 32 addresses (the frame's
        address field is the device's first address plus the port, five
        bits wide); on the bridge its ports; through the kernel the PHY
        address plus 0 to 31 (the driver refuses a sum past 31); in the
        simulation the device's ports."""
        if self.simulated:
            return list(range(self.port_count))
        if self.interface == 3:
            return list(range(BRIDGE_PORTS))
        return list(range(32))

    def scan(self):
        """The identifier registers at every port scan_ports() names, each
        address on its own: a list of dictionaries with "port",
        "identifier" (None when it couldn't be read) and "error" (why, or
        None). An address where nothing answers reads 0xFFFFFFFF or 0."""
        found = []
        for port in self.scan_ports():
            entry = {"port": port, "identifier": None, "error": None}
            try:
                entry["identifier"] = self._raw_read(port, 2) << 16 | self._raw_read(port, 3)
            except QXError as e:
                entry["error"] = e.cause
            found.append(entry)
        return found

    def _raw_read(self, port, reg):
        """A register read with no check of `port` against the device's own
        (the scan reads past them)."""
        where = self._where(port, reg)
        self._check_current("QXPhyReadReg", where)
        status, value = self._qx.QXPhyReadReg(self.handle, port, reg)
        if status != 0:
            raise QXError("QXPhyReadReg", status, _access_cause(self, "reg"), where)
        return value

    # -- PHY memory -----------------------------------------------------------

    def _check_span(self, address, length):
        """The memory window's address register has 16 bits: a span past its
        end would wrap, and another place be read or written. The driver on
        Windows takes the address as a whole word; a span there is bounded
        by the size of one window all the same."""
        if self.interface == 2 and not self.simulated and not sys.platform.startswith("linux"):
            _check_range("address", address, 0, 0x7FFFFFFF)
            _check_range("length", length, 0, MEM_WINDOW_SIZE)
            return
        _check_range("address", address, 0, MEM_WINDOW_SIZE - 1)
        _check_range("length", length, 0, MEM_WINDOW_SIZE - address)

    def read_mem(self, port, address, length):
        """`length` bytes of the PHY's internal memory from `address`, as
        bytes."""
        self._check_port(port)
        self._check_span(address, length)
        where = self._where(port, extra="memory 0x%04X+%d" % (address, length))
        self._check_current("QXPhyReadMem", where)
        buf = new_buffer(length)
        status = self._qx.QXPhyReadMem(self.handle, port, address, buf)
        if status != 0:
            raise QXError("QXPhyReadMem", status, _access_cause(self, "mem"), where)
        return buffer_bytes(buf)

    def write_mem(self, port, address, data):
        """Writes the bytes of `data` to the PHY's internal memory."""
        self._check_port(port)
        data = bytearray(data)
        self._check_span(address, len(data))
        where = self._where(port, extra="memory 0x%04X+%d" % (address, len(data)))
        self._check_current("QXPhyWriteMem", where)
        status = self._qx.QXPhyWriteMem(self.handle, port, address, new_buffer(data))
        if status != 0:
            raise QXError("QXPhyWriteMem", status, _access_cause(self, "mem"), where)

    # -- MAC registers --------------------------------------------------------

    def mac_read(self, offset):
        """The 32-bit MAC register at `offset`, as an unsigned number."""
        _check_range("offset", offset, 0, 0x7FFFFFFF)
        where = self._where(extra="MAC register 0x%X" % offset)
        self._check_current("QXMacReadReg", where)
        status, value = self._qx.QXMacReadReg(self.handle, offset)
        if status != 0:
            raise QXError("QXMacReadReg", status, _access_cause(self, "mac"), where)
        return value & 0xFFFFFFFF

    def mac_write(self, offset, value):
        _check_range("offset", offset, 0, 0x7FFFFFFF)
        _check_range("value", value, 0, 0xFFFFFFFF)
        where = self._where(extra="MAC register 0x%X" % offset)
        self._check_current("QXMacWriteReg", where)
        status = self._qx.QXMacWriteReg(self.handle, offset, value)
        if status != 0:
            raise QXError("QXMacWriteReg", status, _access_cause(self, "mac"), where)

    # -- raw JTAG -------------------------------------------------------------

    def jtag_reset(self):
        where = self._where(extra="JTAG reset")
        self._check_current("QXPhyJtagReset", where)
        status = self._qx.QXPhyJtagReset(self.handle)
        if status != 0:
            raise QXError("QXPhyJtagReset", status, _jtag_cause(self, status, False), where)

    def jtag_ir(self, value, bits=JTAG_IR_BITS):
        """Shifts `bits` bits of `value` into the instruction register; returns
        the bits shifted out."""
        _check_range("bit count", bits, 1, JTAG_MAX_BITS)
        _check_range("value", value, 0, (1 << bits) - 1)
        where = self._where(extra="JTAG IR scan of %d bits" % bits)
        self._check_current("QXPhyJtagIR", where)
        tdo = new_buffer((bits + 7) // 8)
        status = self._qx.QXPhyJtagIR(self.handle, _int_to_bits(value, bits), bits, tdo)
        if status != 0:
            raise QXError("QXPhyJtagIR", status, _jtag_cause(self, status, False), where)
        return _bits_to_int(tdo, bits)

    def jtag_dr(self, value, bits, timeout_ms=0):
        """Shifts `bits` bits of `value` through the selected data register;
        returns the bits shifted out. With a time limit the scan repeats until
        bit 1 of the captured bits (done) is set or bit 0 (error) is."""
        _check_range("bit count", bits, 1, JTAG_MAX_BITS)
        _check_range("value", value, 0, (1 << bits) - 1)
        _check_range("time limit", timeout_ms, 0, 0x7FFFFFFF)
        where = self._where(extra="JTAG DR scan of %d bits" % bits)
        self._check_current("QXPhyJtagDR", where)
        tdo = new_buffer((bits + 7) // 8)
        status = self._qx.QXPhyJtagDR(self.handle, _int_to_bits(value, bits), bits, tdo, timeout_ms)
        if status != 0:
            raise QXError("QXPhyJtagDR", status, _jtag_cause(self, status, timeout_ms > 0), where)
        return _bits_to_int(tdo, bits)

    def jtag_idcode(self):
        """The TAP's 32-bit IDCODE."""
        self.jtag_ir(JTAG_IR_IDCODE, JTAG_IR_BITS)
        return self.jtag_dr(0, JTAG_IDCODE_BITS)


def configure(sim=False, lpt=0, cable=1, diag=False, jtag=False, module=None):
    """Runs the configuration and returns the devices it found, in table
    order. `lpt` is the parallel-port mask (bit 0 LPT1), `cable` the adapter
    wiring. With `sim` the simulated board is listed and nothing else.
    `module` stands in for QXPrimitives (the default)."""
    qx = module if module is not None else _module()
    _check_range("lpt mask", lpt, 0, 0xFFFFFFFF)
    _check_range("cable type", cable, -0x80000000, 0x7FFFFFFF)
    # The mask travels as a C int: bit 31 as the sign.
    mask = lpt - (1 << 32) if lpt & 0x80000000 else lpt
    qx.QXPhySetConfig(1 if sim else 0, 0, mask, 1 if diag else 0, 1 if jtag else 0, cable)
    _generation[0] += 1
    devices = []
    while True:
        listing = qx.QXPhyEnumDevice(len(devices))
        if listing["status"] != 0:
            break
        devices.append(Device(len(devices), listing, bool(sim), qx, _generation[0]))
    _name_devices(devices, qx)
    return devices


_IFNAME = re.compile(r"^[^\s/\\:@]{1,15}$")


def _interface_names(qx):
    """{row index: interface name} from the module's notes about listed
    driver rows, whose subject is the interface ("eth0")."""
    if not hasattr(qx, "QXAccessNotes"):
        return {}
    names = {}
    for note in qx.QXAccessNotes():
        row, subject = note.get("device"), note.get("subject")
        if note.get("transport") == "diag" and isinstance(row, INTEGERS) and subject and _IFNAME.match(subject):
            names.setdefault(row, str(subject))
    return names


def _name_devices(devices, qx):
    """Each device's name: its interface's where the kernel gives one, else
    "interface:address"; a name that two rows would share gets the row's
    index ("diag:1@2"), so that every listed name selects one device."""
    ifnames = _interface_names(qx)
    for d in devices:
        d.ifname = ifnames.get(d.index)
        d.name = d.ifname or d.plain_name
    counts = {}
    for d in devices:
        counts[d.name] = counts.get(d.name, 0) + 1
    for d in devices:
        if counts[d.name] > 1:
            d.name = "%s@%d" % (d.name, d.index)


def select(devices, selector):
    """The device that `selector` names: its index ("2", 2), its listed name
    ("eth0", "jtag:1", "diag:1@2") or "interface:address" ("lpt:2").
    LookupError when none or several match, ValueError when it names
    nothing a device could have."""
    if isinstance(selector, INTEGERS):
        matches = [d for d in devices if d.index == selector]
    else:
        text = str(selector).strip()
        matches = [d for d in devices if text in (d.name, d.ifname)]
        if matches:
            pass
        elif ":" in text:
            kind, _, number = text.partition(":")
            kind = kind.strip().lower()
            try:
                address = parse_number(number)
            except ValueError:
                raise ArgumentValueError("bad device %r: the address after ':' must be a number" % selector)
            matches = [d for d in devices if (d.interface_name == kind or str(d.interface) == kind)
                       and d.address == address]
        else:
            try:
                index = parse_number(text)
            except ValueError:
                raise ArgumentValueError("bad device %r: give an index, a listed name or interface:address "
                                         "(e.g. jtag:1)" % selector)
            matches = [d for d in devices if d.index == index]
    if not matches:
        raise LookupError("no device %s among the %d listed" % (selector, len(devices)))
    if len(matches) > 1:
        raise LookupError("device %s is ambiguous: it names %s; give one of those names or an index" % (
            selector, ", ".join("%s (%d)" % (d.name, d.index) for d in matches)))
    return matches[0]
