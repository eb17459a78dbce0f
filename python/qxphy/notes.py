"""What qxphy says when a transport finds nothing: the reasons the module's
last configuration run kept (QXPrimitives.QXAccessNotes), never a guess."""
from __future__ import absolute_import

import os

LPT_PORTS = 16


def access_notes(qx):
    """The module's notes of the last run, [] from a module without them."""
    notes = getattr(qx, "QXAccessNotes", None)
    return list(notes()) if notes is not None else []


def _lpt_notes(notes, n):
    return [x for x in notes if x["transport"] == "lpt" and x["subject"] in ("LPT%d" % n, "/dev/parport%d" % (n - 1))]


def _adapter_library_loads():
    import ctypes
    names = ["sfl37x7.dll"] if os.name == "nt" else ["libsfl37x7.so"]
    for name in names:
        try:
            ctypes.CDLL(name)
            return True
        except OSError:
            pass
    return False


def _reasons(notes):
    return "; ".join("%s: %s" % (x["subject"], x["text"]) if x["text"].find(x["subject"]) < 0 else x["text"]
                     for x in notes)


def explain_nothing_found(config, qx, listed=()):
    """[{"transport", "reason"}] for each transport the run tried that listed
    nothing (`listed` names those that did: "lpt1", "diag", "jtag")."""
    if config["sim"]:
        return [] if listed else [{"transport": "sim", "reason": "the simulated board listed nothing"}]
    notes = access_notes(qx)
    tried = []
    mask = config["lpt"]
    general = [x for x in notes if x["transport"] == "lpt" and x["subject"] == "LPT"]
    for n in range(1, 33):
        if not mask >> (n - 1) & 1 or "lpt%d" % n in listed:
            continue
        said = _lpt_notes(notes, n) if n <= LPT_PORTS else []
        if n > LPT_PORTS:
            reason = "LPT%d is past the last port number (LPT16)" % n
        elif not (qx.QXGetLptPortMap() >> (n - 1) & 1):
            reason = _reasons(said or general) or "the system reports no LPT%d" % n
        elif said or hasattr(qx, "QXAccessNotes"):
            # How the port was reached, what stood in the way, and what a
            # scan saw if one ran: the back end says each of them itself.
            reason = _reasons(said) or "LPT%d listed nothing" % n
        else:
            reason = "no PHY answered the scan with the vendor identifier (cable type %d)" % config["cable"]
        tried.append({"transport": "lpt%d" % n, "reason": reason})
    if config["diag"] and "diag" not in listed:
        said = [x for x in notes if x["transport"] == "diag" and x["device"] is None]
        if os.name == "nt":
            quiet = "no device object of the diagnostic driver opened"
        else:
            quiet = "no network interface answered the MII requests (loopback and virtual ones have none)"
        tried.append({"transport": "diag", "reason": _reasons(said) or quiet})
    if config["jtag"] and "jtag" not in listed:
        said = [x for x in notes if x["transport"] == "jtag"]
        if said:
            reason = _reasons(said)
        elif _adapter_library_loads():
            reason = "no adapter, or no board with the JTAG-to-MDIO bridge, answered"
        else:
            reason = "no adapter library (%s) was found" % ("sfl37x7.dll" if os.name == "nt" else "libsfl37x7.so")
        tried.append({"transport": "jtag", "reason": reason})
    return tried


def listed_transports(devices):
    """The transports that listed something, in explain_nothing_found's names."""
    names = set()
    for d in devices:
        names.add({1: "lpt%d" % d.address, 2: "diag", 3: "jtag"}.get(d.interface, "sim"))
    return names
