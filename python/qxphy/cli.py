"""The qxphy command: list, read, write, decode and watch PHY registers.

Exit status: 0 success, 1 a failed access (or nothing found), 2 bad usage.
With --json every command prints one JSON document on standard output.
"""
from __future__ import absolute_import, print_function

import argparse
import json
import os
import signal
import sys
import time

from qxphy import device as qxdevice
from qxphy import notes as qxnotes
from qxphy import registers

EXIT_OK = 0
EXIT_FAILED = 1
EXIT_USAGE = 2

LPT_PORTS = 16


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
    s = text.strip().lower()
    try:
        if "_" in s:
            raise ValueError(text)
        if s.startswith(("0x", "-0x")):
            return int(s, 16)
        return int(s, 10)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not a number (decimal, or hex with 0x)" % text)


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


def explain_nothing_found(config, qx):
    """[{"transport", "reason"}] for each transport the run tried."""
    return qxnotes.explain_nothing_found(config, qx)


# -- output ---------------------------------------------------------------------

class Output(object):
    def __init__(self, as_json):
        self.as_json = as_json
        self.document = None

    def line(self, text=""):
        if not self.as_json:
            print(text)

    def emit(self, document):
        if self.as_json:
            print(json.dumps(document, sort_keys=True))
        sys.stdout.flush()


# -- commands -------------------------------------------------------------------

def _devices(args, qx):
    config = _transports(args, qx)
    devices = qxdevice.configure(module=qx, **config)
    return config, devices


def _tried(config, qx):
    return explain_nothing_found(config, qx) or [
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


def cmd_list(args, qx, out):
    config, devices = _devices(args, qx)
    document = {"devices": [d.as_dict() for d in devices]}
    for d in devices:
        ident = "" if d.identifier is None else "  id %08X (oui %s, model %d, revision %d)" % (
            d.identifier,
            registers.oui_text(registers.decode_identifier(d.identifier >> 16, d.identifier & 0xFFFF)["oui"]),
            d.model, d.revision)
        out.line("%2d  %-8s %-26s %d port(s)%s" % (d.index, d.name, qxdevice.INTERFACE_TITLES.get(d.interface, "?"),
                                                    d.port_count, ident))
    document["notes"] = qxnotes.access_notes(qx)
    if devices:
        # A transport that listed nothing beside others that did.
        document["tried"] = qxnotes.explain_nothing_found(config, qx, qxnotes.listed_transports(devices))
        for t in document["tried"]:
            out.line("    %-6s %s" % (t["transport"], t["reason"]))
        out.emit(document)
        return EXIT_OK
    document["tried"] = _tried(config, qx)
    out.emit(document)
    if not out.as_json:
        _report_tried(document["tried"])
    return EXIT_FAILED


def cmd_read(args, qx, out):
    dev = _device(args, qx)
    value = dev.read(args.port, args.register)
    decoded = registers.decode(args.register, value)
    out.line(registers.text(decoded) if args.decode else "0x%04X" % value)
    out.emit({"device": dev.index, "port": args.port, "register": args.register, "value": value,
              "decoded": decoded})
    return EXIT_OK


def cmd_write(args, qx, out):
    dev = _device(args, qx)
    port = args.port | qxdevice.BROADCAST if args.all_ports else args.port
    dev.write(port, args.register, args.value)
    out.line("device %d port %s register %d <- 0x%04X" % (
        dev.index, "all" if args.all_ports else args.port, args.register, args.value))
    out.emit({"device": dev.index, "port": args.port, "all_ports": bool(args.all_ports), "register": args.register,
              "value": args.value})
    return EXIT_OK


def cmd_modify(args, qx, out):
    dev = _device(args, qx)
    old, new = dev.modify(args.port, args.register, args.mask, args.value)
    out.line("device %d port %d register %d: 0x%04X -> 0x%04X" % (dev.index, args.port, args.register, old, new))
    out.emit({"device": dev.index, "port": args.port, "register": args.register, "mask": args.mask,
              "value": args.value, "old": old, "new": new})
    return EXIT_OK


def cmd_dump(args, qx, out):
    dev = _device(args, qx)
    ports = []
    for port in _ports(dev, args.port):
        regs = [registers.decode(r, dev.read(port, r)) for r in range(32)]
        ports.append({"port": port, "registers": regs})
        out.line("device %d (%s) port %d" % (dev.index, dev.name, port))
        for d in regs:
            out.line("  " + registers.text(d))
    out.emit({"device": dev.index, "name": dev.name, "ports": ports})
    return EXIT_OK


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
        document["data"] = "".join("%02x" % b for b in bytearray(data))
        if data:
            out.line(hexdump(data, args.address))
    out.emit(document)
    return EXIT_OK


def cmd_mem_write(args, qx, out):
    dev = _device(args, qx)
    if os.path.isfile(args.data):
        with open(args.data, "rb") as f:
            data = bytearray(f.read())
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
            print(json.dumps({"error": {"usage": True, "function": None, "status": None, "cause": message,
                                        "message": message}}, sort_keys=True))
            sys.stdout.flush()
        argparse.ArgumentParser.error(self, message)


def build_parser():
    from qxphy import __version__
    parser = Parser(prog="qxphy", description="Ethernet PHY registers, memory, MAC registers and "
                                     "JTAG scans over the parallel port, the diagnostic driver, USB JTAG or the "
                                     "simulated board.")
    parser.add_argument("--version", action="version", version="qxphy %s" % __version__)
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
        p.add_argument("device", metavar="DEV", help="device index, or interface:address (e.g. jtag:1)")

    command("list", cmd_list, "list the devices found")

    p = command("read", cmd_read, "read a register")
    dev(p)
    p.add_argument("port", metavar="PORT", type=number)
    p.add_argument("register", metavar="REG", type=number)
    p.add_argument("-d", "--decode", action="store_true", help="decode a standard register")

    p = command("write", cmd_write, "write a register")
    dev(p)
    p.add_argument("port", metavar="PORT", type=number)
    p.add_argument("register", metavar="REG", type=number)
    p.add_argument("value", metavar="VALUE", type=number)
    p.add_argument("--all-ports", action="store_true", help="write every port where the transport supports it")

    p = command("modify", cmd_modify, "change the bits of MASK to those of VALUE, leaving the others")
    dev(p)
    for name in ("port", "register", "mask", "value"):
        p.add_argument(name, metavar=name.upper() if name != "register" else "REG", type=number)

    p = command("dump", cmd_dump, "all 32 registers of a port (every port by default), standard ones decoded")
    dev(p)
    p.add_argument("port", metavar="PORT", type=number, nargs="?")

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
    p.add_argument("--interval", metavar="SECONDS", type=float, default=0.5)
    p.add_argument("--count", metavar="N", type=number, default=0, help="stop after N polls")
    return parser


def main(argv=None):
    if hasattr(signal, "SIGPIPE"):
        # Output cut short by a pager or `head` ends the command quietly.
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    parser = build_parser()
    Parser.json_wanted = "--json" in (sys.argv[1:] if argv is None else argv)
    args = parser.parse_args(argv)
    out = Output(args.json)
    try:
        try:
            import QXPrimitives as qx
        except ImportError as e:
            raise qxdevice.QXError(None, None, "the QXPrimitives module can't be loaded (%s)" % e)
        return args.func(args, qx, out)
    except (UsageError, ValueError, TypeError, OverflowError) as e:
        if out.as_json:
            out.emit({"error": {"usage": True, "function": None, "status": None, "cause": str(e),
                                "message": str(e)}})
        sys.stderr.write("qxphy: error: %s\n" % e)
        return EXIT_USAGE
    except KeyboardInterrupt:
        # Ctrl-C is how a slow scan or dump is stopped: no traceback, and the
        # status a shell gives a command that SIGINT ended.
        sys.stderr.write("qxphy: interrupted\n")
        return 128 + signal.SIGINT
    except NothingFound as e:
        if out.as_json:
            out.emit({"error": {"function": None, "status": None, "cause": str(e), "message": str(e),
                                "tried": e.tried, "notes": qxnotes.access_notes(qx)}})
        _report_tried(e.tried)
        return EXIT_FAILED
    except qxdevice.QXError as e:
        if out.as_json:
            out.emit({"error": e.as_dict()})
        sys.stderr.write("qxphy: %s\n" % e)
        return EXIT_FAILED
    except (IOError, OSError) as e:
        if out.as_json:
            out.emit({"error": {"function": None, "status": None, "cause": str(e), "message": str(e)}})
        sys.stderr.write("qxphy: %s\n" % e)
        return EXIT_FAILED
