"""Devices over the QXPrimitives module: configuration, listing and access.

Every access makes one call of the module and turns a non-zero status into a
QXError that says which access failed and why, in the words of the transport
that carried it. The module reports only a status; the causes below are what
each back end can mean by it.
"""
from __future__ import absolute_import

import array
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


def new_buffer(data):
    """A writable buffer of the type each interpreter's parser takes for a
    writable one: Python 2's "w#" refuses a bytearray, so an array of bytes
    there; Python 3's parser takes a bytearray. `data` is a length or bytes."""
    if isinstance(data, INTEGERS):
        data = [0] * data
    if PY3:
        return bytearray(data)
    if isinstance(data, (bytes, bytearray)):
        return array.array("B", bytearray(data))
    return array.array("B", data)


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
        raise TypeError("%s must be an integer, not %s" % (name, type(value).__name__))
    if value < low or value > high:
        raise ValueError("%s %d is out of range (%d to %d)" % (name, value, low, high))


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
    def name(self):
        """The selector form "interface:address"."""
        return "%s:%d" % (self.interface_name, self.address)

    def __repr__(self):
        return "<qxphy.Device %d %s, %d port(s)%s>" % (
            self.index, self.name, self.port_count,
            "" if self.identifier is None else ", id %08X" % self.identifier)

    def as_dict(self):
        return {"index": self.index, "interface": self.interface, "interface_name": self.interface_name,
                "address": self.address, "name": self.name, "ports": self.port_count,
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

    def _check_port(self, port, broadcast_allowed=False):
        if broadcast_allowed and isinstance(port, INTEGERS) and port >= 0 and port & BROADCAST:
            return
        _check_range("port", port, 0, max(0, self.port_count - 1))

    # -- registers ------------------------------------------------------------

    def read(self, port, reg):
        """The 16-bit value of register `reg` of `port`."""
        self._check_port(port)
        _check_range("register", reg, 0, 31)
        where = self._where(port, reg)
        self._check_current("QXPhyReadReg", where)
        status, value = self._qx.QXPhyReadReg(self.handle, port, reg)
        if status != 0:
            raise QXError("QXPhyReadReg", status, _access_cause(self, "reg"), where)
        return value

    def write(self, port, reg, value):
        """Writes register `reg`; a port carrying BROADCAST writes every port
        where the transport supports it."""
        self._check_port(port, broadcast_allowed=True)
        _check_range("register", reg, 0, 31)
        _check_range("value", value, 0, 0xFFFF)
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

    # -- PHY memory -----------------------------------------------------------

    def _check_address(self, address):
        # The memory window's address register has 16 bits: a larger address
        # would be cut, and another place read or written. The driver takes
        # the address as a whole word.
        high = 0x7FFFFFFF if self.interface == 2 and not self.simulated else 0xFFFF
        _check_range("address", address, 0, high)

    def read_mem(self, port, address, length):
        """`length` bytes of the PHY's internal memory from `address`."""
        self._check_port(port)
        self._check_address(address)
        _check_range("length", length, 0, 0x7FFFFFFF)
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
        self._check_address(address)
        data = bytearray(data)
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
            return devices
        devices.append(Device(len(devices), listing, bool(sim), qx, _generation[0]))


def select(devices, selector):
    """The device that `selector` names: its index ("2", 2) or "interface:address"
    ("jtag:1", "lpt:2"). LookupError when none or several match."""
    if isinstance(selector, INTEGERS):
        matches = [d for d in devices if d.index == selector]
    else:
        text = str(selector).strip()
        if ":" in text:
            kind, _, number = text.partition(":")
            kind = kind.strip().lower()
            try:
                address = int(number, 0)
            except ValueError:
                raise ValueError("bad device %r: the address after ':' must be a number" % selector)
            matches = [d for d in devices if (d.interface_name == kind or str(d.interface) == kind)
                       and d.address == address]
        else:
            try:
                index = int(text, 0)
            except ValueError:
                raise ValueError("bad device %r: give an index or interface:address (e.g. jtag:1)" % selector)
            matches = [d for d in devices if d.index == index]
    if not matches:
        raise LookupError("no device %s among the %d listed" % (selector, len(devices)))
    if len(matches) > 1:
        raise LookupError("device %s is ambiguous: it names devices %s; give an index" % (
            selector, ", ".join(str(d.index) for d in matches)))
    return matches[0]
