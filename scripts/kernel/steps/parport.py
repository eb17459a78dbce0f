"""The parallel-port step's guest checks (see 20-parport.sh). The traces of
the port's registers go to files named trace-NAME in the results folder,
which parport_trace.py decodes on the host."""
import grp
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from kleg import (access_notes, check, fresh, fresh_json, modprobe, monitor, notes_text,  # noqa: E402
                  qxphy_json, rows)

import QXPrimitives as qx  # noqa: E402

ACTIVE = "/proc/sys/dev/parport/parport0/devices/active"
DEVICE = "/dev/parport0"
HELD = "held by another driver or program"
RESULTS = os.environ["KLEG_RESULTS"]
HERE = os.path.dirname(os.path.abspath(__file__))
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def active():
    with open(ACTIVE) as f:
        return f.read().strip()


def configure(mask, cable=1):
    qx.QXPhySetConfig(0, 0, mask, 0, 0, cable)
    return rows(qx)


def mark(text):
    with open("/dev/kmsg", "w") as f:
        f.write("kleg: parport: %s\n" % text)


def traced(name, run):
    """Runs run() with the port's trace going to trace-NAME."""
    monitor("logfile %s/trace-%s" % (RESULTS, name))
    try:
        return run()
    finally:
        monitor("logfile %s/trace-between" % RESULTS)


def claim_and_release():
    found = configure(1)
    during = active()
    configure(0)
    after = active()
    check("a run naming LPT1 claims the port (lists nothing: nothing answers)",
          found == [] and during == "ppdev0", (found, during))
    check("a run leaving LPT1 out gives the port back", after == "none", after)


def frames_of_each_wiring():
    for cable in (1, 2, 3):
        rc, doc, _ = traced("cable%d" % cable, lambda: qxphy_json("--lpt", 1, "--cable", cable, "list"))
        check("qxphy --lpt 1 --cable %d list: nothing found, the port free after" % cable,
              rc == 1 and doc is not None and doc.get("devices") == [] and active() == "none", (rc, doc))


def lp_group():
    """/dev/parport0 as udev leaves it on Debian (group lp, mode 0660): a
    member of lp claims the port without root, and a user outside lp is
    told that, not that the port is missing or that root is needed."""
    gid = grp.getgrnam("lp").gr_gid
    os.chown(DEVICE, 0, gid)
    os.chmod(DEVICE, 0o660)
    try:
        member = NOBODY[:-1] + ["--groups=%d" % gid]
        out = fresh("qx.QXPhySetConfig(0, 0, 1, 0, 0, 1); print(open(%r).read().strip())" % ACTIVE,
                     prefix=member).communicate()[0].strip()
        check("a member of lp (not root) claims the port", out == "ppdev0", out)
        rc, doc, err = qxphy_json("--lpt", 1, "list", prefix=member)
        text = json.dumps(doc) + err
        check("a member of lp: qxphy does not say root is needed", rc == 1 and "run as root" not in text, text)
        rc, doc, err = qxphy_json("--lpt", 1, "list", prefix=NOBODY)
        text = json.dumps(doc) + err
        check("a user outside lp: qxphy says the device needs the lp group, not that the port is missing",
              rc == 1 and "lp group" in text and "no such parallel port" not in text, text)
    finally:
        os.chown(DEVICE, 0, 0)
        os.chmod(DEVICE, 0o600)


def held(by, start, stop, trace):
    mark("held begin")
    start()
    try:
        def run():
            found = configure(1)
            notes = access_notes(qx)
            configure(0)
            return found, notes
        found, notes = traced(trace, run)
        hit = [n for n in notes or [] if n.get("subject") == DEVICE and HELD in n.get("text", "")]
        check("held by %s: nothing listed, and the access notes say the port is held" % by,
              found == [] and bool(hit), notes)
        rc, doc, err = qxphy_json("--lpt", 1, "list")
        text = json.dumps(doc) + err
        # The claim failed, so no frame went out: nothing may be said of a scan.
        check("held by %s: qxphy gives that reason, and no word of a scan that never ran" % by,
              rc == 1 and HELD in text and "cable type" not in text and "answered" not in text, text)
    finally:
        stop()
        mark("held end")


def held_by_lp():
    held("lp", lambda: modprobe("lp"), lambda: modprobe("-r", "lp"), "held-lp")


def held_by_another_process():
    holder = []

    def start():
        p = fresh("qx.QXPhySetConfig(0, 0, 1, 0, 0, 1); print(open(%r).read().strip()); sys.stdout.flush(); "
                   "sys.stdin.read()" % ACTIVE, stdin=subprocess.PIPE)
        holder.append(p)
        got = p.stdout.readline().strip()
        check("a second process holds the port", got == "ppdev0", got)

    def stop():
        holder[0].stdin.close()
        holder[0].wait()
    held("another process", start, stop, "held-process")


def forked_child():
    configure(1)
    before = active()
    pid = os.fork()
    if pid == 0:
        sys.exit(0)  # the module unloads in the child as at any exit
    os.waitpid(pid, 0)
    after = active()
    configure(0)
    check("a forked child that exits leaves the parent's claim alone", (before, after) == ("ppdev0", "ppdev0"),
          (before, after))


def raw_run(name, prefix=(), every_write=False):
    """A configuration run naming LPT1 in a fresh process, traced to
    trace-NAME (with every I/O write of the machine when every_write is set):
    (rows, access notes), or (None, None) when it printed nothing."""
    code = "qx.QXPhySetConfig(0, 0, 1, 0, 0, 1); print(json.dumps([kleg.rows(qx), kleg.access_notes(qx)]))"

    def run():
        if every_write:
            monitor("trace-event memory_region_ops_write on")
        try:
            return fresh_json(code, prefix, empty=(None, None))
        finally:
            if every_write:
                monitor("trace-event memory_region_ops_write off")
    return tuple(traced(name, run))


def raw_fallback():
    """Without ppdev (no /dev/parport*), root falls back to raw port I/O at
    the base in /proc, and a process without the privilege is told why; with
    ppdev, a process that may not open /dev/parport0 (root's, mode 0600) but
    holds CAP_SYS_RAWIO falls back all the same."""
    modprobe("-r", "ppdev")
    try:
        found, _ = raw_run("raw-root", every_write=True)
        check("without ppdev, root: the raw fallback lists nothing (nothing answers)", found == [], found)
        found, notes = raw_run("raw-refused", prefix=NOBODY)
        text = notes_text(notes)
        check("without ppdev and without the privilege: the notes say raw port I/O needs it",
              found == [] and ("CAP_SYS_RAWIO" in text or "privilege" in text), notes)
    finally:
        modprobe("ppdev")
    caps = NOBODY + ["--inh-caps=+sys_rawio", "--ambient-caps=+sys_rawio"]
    found, notes = raw_run("raw", prefix=caps)
    check("without access to /dev/parport0 but with CAP_SYS_RAWIO: the notes say which path was used",
          found == [] and DEVICE in notes_text(notes), notes)


def main():
    claim_and_release()
    frames_of_each_wiring()
    lp_group()
    held_by_lp()
    held_by_another_process()
    forked_child()
    raw_fallback()


main()
