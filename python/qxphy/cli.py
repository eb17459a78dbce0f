"""The qxphy command: list, read, write, decode and watch PHY registers.

Exit status: 0 success, 1 a failed access, nothing found or an internal
error, 2 bad usage. With --json every outcome is one JSON document on
standard output: the command's results and "command" and "error" (null, or
the error object with the same keys whatever failed).
"""
from __future__ import absolute_import, print_function

import argparse
import binascii
import json
import os
import re
import signal
import sys
import time
from collections import OrderedDict

from qxphy import control
from qxphy import device as qxdevice
from qxphy import notes as qxnotes
from qxphy import registers

EXIT_OK = 0
EXIT_FAILED = 1
EXIT_USAGE = 2


class UsageError(Exception):
    pass


class NothingFound(Exception):
    """No device on the chosen transports: a failure, not bad usage, and
    `tried` says why for each transport."""

    def __init__(self, tried):
        self.tried = tried
        Exception.__init__(self, "no device found")


def number(text):
    """Decimal, or hexadecimal after 0x; a leading zero is not octal."""
    try:
        return qxdevice.parse_number(text)
    except ValueError as e:
        raise argparse.ArgumentTypeError(str(e))


def count(text):
    value = number(text)
    if value < 0:
        raise argparse.ArgumentTypeError("%s is negative" % text)
    return value


_SECONDS = re.compile(r"^([0-9]+\.?[0-9]*|\.[0-9]+)$")


def seconds(text):
    """A time to wait: 0 or more seconds, in plain decimal digits (Python 3's
    float() would also take "1_0", "inf" and "nan")."""
    if not _SECONDS.match(text.strip()):
        raise argparse.ArgumentTypeError("%r is not a time to wait (0 or more seconds)" % text)
    return float(text)


def register_spec(text):
    """REG (clause 22, 0 to 31) or MMD:REG (an MMD register, as mdio-tools
    writes it): a number, or (mmd, reg)."""
    if ":" not in text:
        reg = number(text)
        if not 0 <= reg <= 31:
            raise argparse.ArgumentTypeError("register %d is out of range (0 to 31; MMD:REG for an MMD)" % reg)
        return reg
    mmd, _, reg = text.partition(":")
    mmd, reg = number(mmd), number(reg)
    if not 0 <= mmd <= 31:
        raise argparse.ArgumentTypeError("MMD %d is out of range (0 to 31)" % mmd)
    if not 0 <= reg <= 0xFFFF:
        raise argparse.ArgumentTypeError("MMD register %d is out of range (0 to 65535)" % reg)
    return (mmd, reg)


def value_mask(text):
    """VALUE or VALUE/MASK (mdio-tools' form: only the bits of MASK change)."""
    value, slash, mask = text.partition("/")
    value = number(value)
    mask = number(mask) if slash else None
    for name, v in (("value", value), ("mask", mask)):
        if v is not None and not 0 <= v <= 0xFFFF:
            raise argparse.ArgumentTypeError("%s %d is out of range (0 to 65535)" % (name, v))
    return value, mask


def hex_bytes(text):
    digits = text.replace(" ", "").replace(":", "").replace(",", "")
    if digits.lower().startswith("0x"):
        digits = digits[2:]
    if not digits or len(digits) % 2:
        raise UsageError("%r is neither a file nor an even number of hex digits" % text)
    try:
        return bytearray(int(digits[i:i + 2], 16) for i in range(0, len(digits), 2))
    except ValueError:
        raise UsageError("%r is neither a file nor hex bytes" % text)


def hexdump(data, base=0):
    data = bytearray(data)
    lines = []
    for off in range(0, len(data), 16):
        row = data[off:off + 16]
        hexes = " ".join("%02x" % b for b in row)
        text = "".join(chr(b) if 32 <= b < 127 else "." for b in row)
        lines.append("%08x  %-47s  |%s|" % (base + off, hexes, text))
    return "\n".join(lines)


# -- transports and the explanation of an empty listing -----------------------

def _transports(args, qx):
    """The configuration the options ask for, with every real transport when
    none is named."""
    chosen = args.sim or args.lpt is not None or args.diag or args.jtag
    config = {"sim": bool(args.sim), "lpt": args.lpt or 0, "cable": args.cable,
              "diag": bool(args.diag), "jtag": bool(args.jtag)}
    if not chosen:
        port_map = qx.QXGetLptPortMap() & 0xFFFF
        config.update(lpt=port_map or 1, diag=True, jtag=True)
    return config


# -- output ---------------------------------------------------------------------

ERROR_KEYS = ("kind", "usage", "function", "status", "cause", "message", "tried")


def error_object(kind, message, cause=None, function=None, status=None, tried=None, notes=None):
    """The one layout of a failure: `kind` is "usage", "access", "nothing
    found", "interrupted", "file" or "internal"; `notes` are the module's
    access notes where they explain it."""
    return {"kind": kind, "usage": kind == "usage", "function": function, "status": status,
            "cause": message if cause is None else cause, "message": message, "tried": tried or [],
            "notes": notes or []}


class Output(object):
    """Text for people, or with --json exactly one document per run."""

    def __init__(self, as_json, command=None):
        self.as_json = as_json
        self.command = command
        self.emitted = False

    def line(self, text=""):
        if not self.as_json:
            print(text)

    def emit(self, document, error=None):
        if self.as_json and not self.emitted:
            document = dict(document, command=self.command, error=error)
            print(json.dumps(document, sort_keys=True))
            self.emitted = True
        sys.stdout.flush()

    def fail(self, error):
        self.emit({}, error)


def _command_words(args):
    words = [args.command]
    for sub in ("mem_command", "mac_command", "jtag_command"):
        if getattr(args, sub, None):
            words.append(getattr(args, sub))
    return " ".join(words)


# -- commands -------------------------------------------------------------------

def _devices(args, qx):
    config = _transports(args, qx)
    devices = qxdevice.configure(module=qx, **config)
    return config, devices


def _tried(config, qx):
    return qxnotes.explain_nothing_found(config, qx) or [
        {"transport": "none", "reason": "no transport was enabled (a parallel-port mask of 0)"}]


def _report_tried(tried):
    sys.stderr.write("qxphy: no device found. Tried:\n")
    for t in tried:
        sys.stderr.write("  %-6s %s\n" % (t["transport"], t["reason"]))
    sys.stderr.write("Choose transports with --sim, --lpt MASK [--cable N], --diag or --jtag.\n")


def _device(args, qx):
    config, devices = _devices(args, qx)
    if not devices:
        raise NothingFound(_tried(config, qx))
    try:
        return qxdevice.select(devices, args.device)
    except (LookupError, ValueError) as e:
        raise UsageError(str(e))


def _ports(dev, port):
    if port is None:
        return list(range(dev.port_count))
    return [port]


def _identifier_text(identifier):
    ident = registers.decode_identifier(identifier >> 16, identifier & 0xFFFF)
    return "id %08X (oui %s, model %d, revision %d)" % (identifier, registers.oui_text(ident["oui"]),
                                                       ident["model"], ident["revision"])


def cmd_list(args, qx, out):
    config, devices = _devices(args, qx)
    document = {"devices": [d.as_dict() for d in devices]}
    width = max([8] + [len(d.name) for d in devices])
    document["notes"] = qxnotes.access_notes(qx)
    for d in devices:
        ident = "" if d.identifier is None else "  " + _identifier_text(d.identifier)
        out.line("%2d  %-*s %-26s %d port(s)%s" % (d.index, width, d.name,
                                                    qxdevice.INTERFACE_TITLES.get(d.interface, "?"),
                                                    d.port_count, ident))
        # What the module says of the row: the interface's driver, the
        # adapter a TAP is reached through.
        for note in document["notes"]:
            if note["device"] == d.index:
                out.line("    %s" % note["text"])
    if devices:
        # A transport that listed nothing beside others that did.
        document["tried"] = qxnotes.explain_nothing_found(config, qx, qxnotes.listed_transports(devices))
        for t in document["tried"]:
            out.line("    %-6s %s" % (t["transport"], t["reason"]))
        out.emit(document)
        return EXIT_OK
    tried = document["tried"] = _tried(config, qx)
    out.emit(document, error_object("nothing found", "no device found", tried=tried, notes=document["notes"]))
    if not out.as_json:
        _report_tried(tried)
    return EXIT_FAILED


def _register_text(reg):
    return "MMD %d register %d" % reg if isinstance(reg, tuple) else "register %d" % reg


def _read(dev, port, reg, args):
    if isinstance(reg, tuple):
        return dev.read_mmd(port, reg[0], reg[1], c22=args.c22)
    return dev.read(port, reg)


def _write(dev, port, reg, value, args):
    if isinstance(reg, tuple):
        dev.write_mmd(port, reg[0], reg[1], value, c22=args.c22)
    else:
        dev.write(port, reg, value)


def _register_keys(reg):
    if isinstance(reg, tuple):
        return {"mmd": reg[0], "register": reg[1]}
    return {"mmd": None, "register": reg}


def cmd_read(args, qx, out):
    dev = _device(args, qx)
    value = _read(dev, args.port, args.register, args)
    document = dict(_register_keys(args.register), device=dev.index, name=dev.name, port=args.port, value=value,
                    decoded=None)
    if isinstance(args.register, tuple):
        out.line("0x%04X" % value)
    else:
        document["decoded"] = registers.decode(args.register, value)
        out.line(registers.text(document["decoded"], args.verbose) if args.decode or args.verbose
                 else "0x%04X" % value)
    out.emit(document)
    return EXIT_OK


def cmd_write(args, qx, out):
    """VALUE, or with /MASK a read-modify-write of the mask's bits; on
    every port of the device with --all-ports, PORT checked all the same."""
    dev = _device(args, qx)
    value, mask = args.value
    reg = args.register
    if args.all_ports and isinstance(reg, tuple):
        raise UsageError("--all-ports writes clause-22 registers only")
    dev.check_port(args.port)
    changes = []
    for port in (range(dev.port_count) if args.all_ports else [args.port]):
        old = None if mask is None else _read(dev, port, reg, args)
        new = value if mask is None else (old & ~mask & 0xFFFF) | (value & mask)
        if new != old:
            _write(dev, port, reg, new, args)
        changes.append({"port": port, "old": old, "new": new})
        shown = "0x%04X" % new if old is None else "0x%04X -> 0x%04X" % (old, new)
        out.line("device %d port %d %s <- %s" % (dev.index, port, _register_text(reg), shown))
    out.emit(dict(_register_keys(reg), device=dev.index, name=dev.name, port=args.port,
                  all_ports=bool(args.all_ports), value=value, mask=mask, changes=changes))
    return EXIT_OK


def cmd_modify(args, qx, out):
    dev = _device(args, qx)
    old, new = dev.modify(args.port, args.register, args.mask, args.value)
    out.line("device %d port %d register %d: 0x%04X -> 0x%04X" % (dev.index, args.port, args.register, old, new))
    out.emit({"device": dev.index, "name": dev.name, "port": args.port, "register": args.register,
              "mask": args.mask, "value": args.value, "old": old, "new": new})
    return EXIT_OK


def _dump_register(dev, port, reg):
    try:
        decoded = registers.decode(reg, dev.read(port, reg))
        decoded["error"] = None
    except qxdevice.QXError as e:
        decoded = OrderedDict([("register", reg), ("name", registers.register_name(reg)), ("value", None),
                               ("fields", OrderedDict()), ("error", e.cause)])
    return decoded


def cmd_dump(args, qx, out):
    """Every register, an unreadable one with its reason: a driver refuses
    the registers its PHY doesn't have, and the others still count."""
    dev = _device(args, qx)
    ports = []
    answered = False
    for port in _ports(dev, args.port):
        regs = [_dump_register(dev, port, r) for r in range(32)]
        answered = answered or any(d["error"] is None for d in regs)
        ports.append({"port": port, "registers": regs})
        out.line("device %d (%s) port %d" % (dev.index, dev.name, port))
        for d in regs:
            if d["error"] is None:
                out.line("  " + registers.text(d, args.verbose))
            else:
                out.line("  %2d %-24s unreadable: %s" % (d["register"], d["name"], d["error"]))
    document = {"device": dev.index, "name": dev.name, "ports": ports}
    if answered:
        out.emit(document)
        return EXIT_OK
    message = "device %d (%s): no register could be read" % (dev.index, dev.name)
    out.emit(document, error_object("access", message, cause=ports[0]["registers"][0]["error"],
                                    function="QXPhyReadReg", status=1))
    sys.stderr.write("qxphy: %s\n" % message)
    return EXIT_FAILED


def cmd_status(args, qx, out):
    dev = _device(args, qx)
    ports = []
    for port in _ports(dev, args.port):
        regs = control.status_registers(dev, port)
        line = registers.summary(regs)
        ports.append({"port": port, "summary": line, "registers": dict((str(r), v) for r, v in regs.items())})
        out.line("%s port %d: %s" % (dev.name, port, line))
        if args.verbose:
            for reg in sorted(regs):
                out.line("  " + registers.text(registers.decode(reg, regs[reg]), all_bits=True))
    out.emit({"device": dev.index, "name": dev.name, "ports": ports})
    return EXIT_OK


def cmd_scan(args, qx, out):
    dev = _device(args, qx)
    found = dev.scan()
    out.line("device %d (%s): %d address(es)" % (dev.index, dev.name, len(found)))
    for entry in found:
        ident = entry["identifier"]
        if entry["error"] is not None:
            text = "unreadable: %s" % entry["error"]
        elif ident in (0, 0xFFFFFFFF):
            text = "-"
        else:
            text = _identifier_text(ident)
        entry["present"] = ident not in (None, 0, 0xFFFFFFFF)
        out.line("  port %2d  %s" % (entry["port"], text))
    out.emit({"device": dev.index, "name": dev.name, "addresses": found})
    return EXIT_OK


def _action(func, *extra):
    def run(args, qx, out):
        dev = _device(args, qx)
        try:
            changes = func(dev, args.port, *[getattr(args, name) for name in extra])
        except control.Refused as e:
            raise qxdevice.QXError(None, None, str(e), "device %d port %d" % (dev.index, args.port))
        for c in changes:
            out.line("device %d port %d register %d: 0x%04X -> 0x%04X" % (dev.index, args.port, c["register"],
                                                                         c["old"], c["new"]))
        out.emit({"device": dev.index, "name": dev.name, "port": args.port, "changes": changes})
        return EXIT_OK
    return run


def cmd_mem_read(args, qx, out):
    dev = _device(args, qx)
    data = dev.read_mem(args.port, args.address, args.length)
    document = {"device": dev.index, "port": args.port, "address": args.address, "length": len(data)}
    if args.output:
        with open(args.output, "wb") as f:
            f.write(data)
        document["file"] = args.output
        out.line("%d bytes from 0x%04X written to %s" % (len(data), args.address, args.output))
    else:
        document["data"] = binascii.hexlify(data).decode("ascii")
        if data:
            out.line(hexdump(data, args.address))
    out.emit(document)
    return EXIT_OK


def cmd_mem_write(args, qx, out):
    dev = _device(args, qx)
    if os.path.isfile(args.data):
        with open(args.data, "rb") as f:
            data = bytearray(f.read(qxdevice.MEM_WINDOW_SIZE + 1))
    else:
        data = hex_bytes(args.data)
    dev.write_mem(args.port, args.address, data)
    out.line("%d bytes written to 0x%04X" % (len(data), args.address))
    out.emit({"device": dev.index, "port": args.port, "address": args.address, "length": len(data)})
    return EXIT_OK


def cmd_mac_read(args, qx, out):
    dev = _device(args, qx)
    value = dev.mac_read(args.offset)
    out.line("0x%08X" % value)
    out.emit({"device": dev.index, "offset": args.offset, "value": value})
    return EXIT_OK


def cmd_mac_write(args, qx, out):
    dev = _device(args, qx)
    dev.mac_write(args.offset, args.value)
    out.line("device %d MAC register 0x%X <- 0x%08X" % (dev.index, args.offset, args.value))
    out.emit({"device": dev.index, "offset": args.offset, "value": args.value})
    return EXIT_OK


def cmd_jtag_idcode(args, qx, out):
    dev = _device(args, qx)
    idcode = dev.jtag_idcode()
    out.line("0x%08X" % idcode)
    out.emit({"device": dev.index, "idcode": idcode})
    return EXIT_OK


def cmd_jtag_ir(args, qx, out):
    dev = _device(args, qx)
    shifted = dev.jtag_ir(args.value, args.bits)
    out.line("0x%X" % shifted)
    out.emit({"device": dev.index, "bits": args.bits, "in": args.value, "out": shifted})
    return EXIT_OK


def cmd_jtag_dr(args, qx, out):
    dev = _device(args, qx)
    shifted = dev.jtag_dr(args.value, args.bits, args.timeout)
    out.line("0x%X" % shifted)
    out.emit({"device": dev.index, "bits": args.bits, "in": args.value, "out": shifted, "timeout_ms": args.timeout})
    return EXIT_OK


def _changed_fields(reg, old, new):
    a, b = registers.decode(reg, old)["fields"], registers.decode(reg, new)["fields"]
    return ["%s %s->%s" % (k, _plain(a[k]), _plain(b[k])) for k in b if a.get(k) != b[k]]


def _plain(v):
    if v is True:
        return "1"
    if v is False:
        return "0"
    return str(v)


def cmd_watch(args, qx, out):
    dev = _device(args, qx)
    for reg in args.registers:
        if not 0 <= reg <= 31:
            raise UsageError("register %d is out of range (0 to 31)" % reg)
    start = time.time()
    last = {}
    changes = []
    polls = 0
    try:
        while True:
            for reg in args.registers:
                value = dev.read(args.port, reg)
                if reg in last and last[reg] == value:
                    continue
                event = {"time": round(time.time() - start, 3), "register": reg, "value": value,
                         "old": last.get(reg)}
                changes.append(event)
                detail = "" if reg not in last else "  " + " ".join(_changed_fields(reg, last[reg], value))
                out.line("%8.3f  port %d register %2d (%s) = 0x%04X%s" % (
                    event["time"], args.port, reg, registers.register_name(reg), value, detail))
                sys.stdout.flush()
                last[reg] = value
            polls += 1
            if args.count and polls >= args.count:
                break
            time.sleep(args.interval)
    except KeyboardInterrupt:
        pass
    out.emit({"device": dev.index, "port": args.port, "polls": polls, "changes": changes})
    return EXIT_OK


# -- parser ---------------------------------------------------------------------

def _add_transport_options(p, suppress):
    d = (lambda v: argparse.SUPPRESS) if suppress else (lambda v: v)
    g = p.add_argument_group("transports (all real ones when none is given)")
    g.add_argument("--sim", action="store_true", default=d(False), help="the simulated board, alone")
    g.add_argument("--lpt", metavar="MASK", type=number, default=d(None),
                   help="parallel ports to scan: bit 0 LPT1, bit 1 LPT2, ...")
    g.add_argument("--cable", metavar="N", type=number, default=d(1), help="parallel-port cable type (default 1)")
    g.add_argument("--diag", action="store_true", default=d(False), help="the MAC's diagnostic driver")
    g.add_argument("--jtag", action="store_true", default=d(False), help="the USB JTAG adapter")
    p.add_argument("--json", action="store_true", default=d(False), help="print one JSON document")


class Parser(argparse.ArgumentParser):
    """Bad usage with --json among the arguments still gives one JSON
    document, beside the usual message."""

    json_wanted = False

    def error(self, message):
        if Parser.json_wanted:
            print(json.dumps({"command": None, "error": error_object("usage", message)}, sort_keys=True))
            sys.stdout.flush()
        argparse.ArgumentParser.error(self, message)


class VersionAction(argparse.Action):
    """The version on standard output under every interpreter (Python 2's
    argparse writes it to standard error)."""

    def __init__(self, option_strings, version, dest=argparse.SUPPRESS, help="print the version and exit"):
        argparse.Action.__init__(self, option_strings, dest, nargs=0, default=argparse.SUPPRESS, help=help)
        self.version = version

    def __call__(self, parser, namespace, values, option_string=None):
        if Parser.json_wanted:
            sys.stdout.write(json.dumps({"command": None, "error": None, "version": self.version.split()[-1]},
                                        sort_keys=True) + "\n")
        else:
            sys.stdout.write(self.version + "\n")
        sys.stdout.flush()
        parser.exit()


# The commands in the order the help, the man page and the completion list them.
COMMANDS = ["list", "scan", "read", "write", "modify", "dump", "status", "restart-aneg", "reset", "advertise",
            "force", "loopback", "mem", "mac", "jtag", "watch"]


def build_parser():
    from qxphy import __version__
    parser = Parser(prog="qxphy", description="Ethernet PHY registers, memory, MAC registers and "
                                     "JTAG scans over the parallel port, the diagnostic driver, USB JTAG or the "
                                     "simulated board.")
    parser.add_argument("--version", action=VersionAction, version="qxphy %s" % __version__)
    _add_transport_options(parser, suppress=False)
    common = Parser(add_help=False)
    _add_transport_options(common, suppress=True)
    sub = parser.add_subparsers(dest="command", metavar="COMMAND", parser_class=Parser)
    sub.required = True

    def command(name, func, help_text, parent=sub):
        p = parent.add_parser(name, parents=[common], help=help_text, description=help_text)
        if func is not None:
            p.set_defaults(func=func)
        return p

    def dev(p):
        p.add_argument("device", metavar="DEV", help="device index, listed name (eth0, jtag:1) or interface:address")

    def mmd_options(p):
        p.add_argument("--c22", action="store_true",
                       help="reach MMD:REG through registers 13 and 14 (clause-22 indirect access) rather than "
                            "a clause-45 frame")

    def verbose(p):
        p.add_argument("-v", "--verbose", action="store_true", help="every bit with its state")

    command("list", cmd_list, "list the devices found")

    p = command("scan", cmd_scan, "the identifier at every MDIO address the transport reaches from a device")
    dev(p)

    p = command("read", cmd_read, "read a register (REG, or MMD:REG)")
    dev(p)
    p.add_argument("port", metavar="PORT", type=number)
    p.add_argument("register", metavar="REG", type=register_spec)
    p.add_argument("-d", "--decode", action="store_true", help="decode a standard register")
    verbose(p)
    mmd_options(p)

    p = command("write", cmd_write, "write a register; VALUE/MASK changes only the bits of MASK")
    dev(p)
    p.add_argument("port", metavar="PORT", type=number)
    p.add_argument("register", metavar="REG", type=register_spec)
    p.add_argument("value", metavar="VALUE[/MASK]", type=value_mask)
    p.add_argument("--all-ports", action="store_true", help="write every port of the device")
    mmd_options(p)

    p = command("modify", cmd_modify, "change the bits of MASK to those of VALUE, leaving the others")
    dev(p)
    for name in ("port", "register", "mask", "value"):
        p.add_argument(name, metavar=name.upper() if name != "register" else "REG", type=number)

    p = command("dump", cmd_dump, "all 32 registers of a port (every port by default), standard ones decoded")
    dev(p)
    p.add_argument("port", metavar="PORT", type=number, nargs="?")
    verbose(p)

    p = command("status", cmd_status, "one line per port: the mode, the link and auto-negotiation")
    dev(p)
    p.add_argument("port", metavar="PORT", type=number, nargs="?")
    verbose(p)

    for name, func, text in (("restart-aneg", control.restart_autoneg, "restart auto-negotiation"),
                             ("reset", control.reset, "reset the PHY (control register bit 15)")):
        p = command(name, _action(func), text)
        dev(p)
        p.add_argument("port", metavar="PORT", type=number)
    p = command("advertise", _action(control.advertise, "modes"),
                "advertise exactly MODE... and restart auto-negotiation")
    dev(p)
    p.add_argument("port", metavar="PORT", type=number)
    p.add_argument("modes", metavar="MODE", nargs="+", choices=registers.MODE_NAMES)
    p = command("force", _action(control.force, "mode"), "auto-negotiation off, the speed and duplex of MODE")
    dev(p)
    p.add_argument("port", metavar="PORT", type=number)
    p.add_argument("mode", metavar="MODE", choices=[m for m in registers.MODE_NAMES if "1000" not in m])
    p = command("loopback", _action(control.loopback, "on"), "loopback on or off (control register bit 14)")
    dev(p)
    p.add_argument("port", metavar="PORT", type=number)
    p.add_argument("on", metavar="on|off", choices=["on", "off"])

    mem = command("mem", None, "PHY internal memory").add_subparsers(dest="mem_command", metavar="read|write")
    mem.required = True
    p = command("read", cmd_mem_read, "read PHY memory (a hexdump, or raw bytes to a file)", mem)
    dev(p)
    p.add_argument("port", metavar="PORT", type=number)
    p.add_argument("address", metavar="ADDR", type=number)
    p.add_argument("length", metavar="LEN", type=number)
    p.add_argument("-o", "--output", metavar="FILE")
    p = command("write", cmd_mem_write, "write PHY memory from a file or hex bytes", mem)
    dev(p)
    p.add_argument("port", metavar="PORT", type=number)
    p.add_argument("address", metavar="ADDR", type=number)
    p.add_argument("data", metavar="FILE|HEX")

    mac = command("mac", None, "MAC registers (diagnostic driver)").add_subparsers(dest="mac_command",
                                                                                   metavar="read|write")
    mac.required = True
    p = command("read", cmd_mac_read, "read a MAC register", mac)
    dev(p)
    p.add_argument("offset", metavar="OFFSET", type=number)
    p = command("write", cmd_mac_write, "write a MAC register", mac)
    dev(p)
    p.add_argument("offset", metavar="OFFSET", type=number)
    p.add_argument("value", metavar="VALUE", type=number)

    jtag = command("jtag", None, "raw JTAG scans").add_subparsers(dest="jtag_command", metavar="idcode|ir|dr")
    jtag.required = True
    p = command("idcode", cmd_jtag_idcode, "the TAP's IDCODE", jtag)
    dev(p)
    p = command("ir", cmd_jtag_ir, "an instruction scan", jtag)
    dev(p)
    p.add_argument("value", metavar="VALUE", type=number)
    p.add_argument("bits", metavar="BITS", type=number, nargs="?", default=qxdevice.JTAG_IR_BITS)
    p = command("dr", cmd_jtag_dr, "a data scan", jtag)
    dev(p)
    p.add_argument("value", metavar="VALUE", type=number)
    p.add_argument("bits", metavar="BITS", type=number)
    p.add_argument("--timeout", metavar="MS", type=number, default=0,
                   help="repeat until the done or error bit shows, for at most MS milliseconds")

    p = command("watch", cmd_watch, "poll registers and print their changes (Ctrl-C stops)")
    dev(p)
    p.add_argument("port", metavar="PORT", type=number)
    p.add_argument("registers", metavar="REG", type=number, nargs="+")
    p.add_argument("--interval", metavar="SECONDS", type=seconds, default=0.5)
    p.add_argument("--count", metavar="N", type=count, default=0, help="stop after N polls")
    return parser


def main(argv=None):
    if hasattr(signal, "SIGPIPE"):
        # Output cut short by a pager or `head` ends the command quietly.
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    argv = sys.argv[1:] if argv is None else list(argv)
    Parser.json_wanted = "--json" in argv
    out = Output(Parser.json_wanted)
    try:
        args = build_parser().parse_args(argv)
        out = Output(args.json, _command_words(args))
        try:
            import QXPrimitives as qx
        except ImportError as e:
            raise qxdevice.QXError(None, None, "the QXPrimitives module can't be loaded (%s)" % e)
        return args.func(args, qx, out)
    except (UsageError, qxdevice.BadArgument) as e:
        out.fail(error_object("usage", str(e)))
        sys.stderr.write("qxphy: error: %s\n" % e)
        return EXIT_USAGE
    except KeyboardInterrupt:
        # Ctrl-C is how a slow scan or dump is stopped: no traceback, and the
        # status a shell gives a command that SIGINT ended.
        out.fail(error_object("interrupted", "interrupted"))
        sys.stderr.write("qxphy: interrupted\n")
        return 128 + signal.SIGINT
    except NothingFound as e:
        out.fail(error_object("nothing found", str(e), tried=e.tried, notes=qxnotes.access_notes(qx)))
        _report_tried(e.tried)
        return EXIT_FAILED
    except qxdevice.QXError as e:
        out.fail(error_object("access", str(e), cause=e.cause, function=e.function, status=e.status))
        sys.stderr.write("qxphy: %s\n" % e)
        return EXIT_FAILED
    except (IOError, OSError) as e:
        out.fail(error_object("file", str(e)))
        sys.stderr.write("qxphy: %s\n" % e)
        return EXIT_FAILED
    except Exception as e:  # a fault of qxphy itself, not of the command line
        message = "internal error: %s: %s" % (type(e).__name__, e)
        out.fail(error_object("internal", message))
        sys.stderr.write("qxphy: %s\n" % message)
        return EXIT_FAILED
