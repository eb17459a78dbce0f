"""Helpers for the Python parts of the steps (guest and host): checks recorded
like lib.sh's `check`, the project's module and command from the build tree."""
import json
import os
import subprocess
import sys

STEP_OUT = os.environ.get("STEP_OUT", ".")
BUILD = os.environ.get("KLEG_BUILD", "build")
sys.path.insert(0, os.path.join(BUILD, "python3"))


def check(description, ok, detail=""):
    """Records ok or FAIL for description; detail goes to the step's log."""
    print("--- check: %s: %s%s" % (description, "ok" if ok else "FAIL", (" (%s)" % (detail,)) if detail else ""))
    sys.stdout.flush()
    with open(os.path.join(STEP_OUT, "checks"), "a") as f:
        f.write("%s\t%s\n" % ("ok" if ok else "FAIL", description))
    return ok


def qxphy(*args, **kw):
    """Runs the project's command; (exit status, standard output, standard error)."""
    env = dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python3"))
    cmd = list(kw.get("prefix", [])) + [sys.executable, "-m", "qxphy"] + [str(a) for a in args]
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, universal_newlines=True)
    out, err = p.communicate()
    print("$ qxphy %s -> %d\n%s%s" % (" ".join(str(a) for a in args), p.returncode, out, err))
    return p.returncode, out, err


def qxphy_json(*args, **kw):
    rc, out, err = qxphy(*(args + ("--json",)), **kw)
    try:
        return rc, json.loads(out.strip().splitlines()[-1]), err
    except (ValueError, IndexError):
        return rc, None, err


def rows(qx):
    """The device table after a configuration run, as dictionaries."""
    found = []
    i = 0
    while True:
        d = qx.QXPhyEnumDevice(i)
        if d.get("status") != 0:
            return found
        found.append(d)
        i += 1


def access_notes(qx):
    """The reasons of the last configuration run, or None when the module
    offers none."""
    fn = getattr(qx, "QXAccessNotes", None)
    return fn() if fn else None


def notes_text(notes):
    return json.dumps(notes, sort_keys=True)


def monitor(command, seconds=30):
    """One QEMU monitor command carried out by the host (see lib.sh)."""
    import time
    d = os.path.join(os.environ["KLEG_RESULTS"], "monitor")
    if not os.path.isdir(d):
        os.makedirs(d)
    req = os.path.join(d, "%s.py%d.%d" % (os.environ.get("STEP", "step"), os.getpid(), int(time.time() * 1e9)))
    with open(req + ".tmp", "w") as f:
        f.write(command + "\n")
    os.rename(req + ".tmp", req + ".req")
    deadline = time.time() + seconds
    while not os.path.exists(req + ".done"):
        if time.time() > deadline:
            raise RuntimeError("the monitor did not answer %r" % command)
        time.sleep(0.05)
    with open(req + ".done") as f:
        return f.read()


def sh(*cmd):
    """Runs a command of the guest; its exit status (output to the log)."""
    print("$ " + " ".join(cmd))
    sys.stdout.flush()
    return subprocess.call(cmd)


def modprobe(*args):
    """modprobe from the unpacked kernel package's modules tree."""
    return sh(*(["modprobe", "-d", os.environ["KLEG_KROOT"], "-S", os.environ["KLEG_KVER"]] + list(args)))


def fresh(code, prefix=(), stdin=None):
    """A new interpreter running code, with the module as qx and these
    helpers as kleg (json and sys imported); prefix runs it through setpriv
    or the like. The Popen, its standard output a pipe."""
    full = "import json, sys; sys.path.insert(0, %r); import kleg, QXPrimitives as qx\n%s" % (
        os.path.dirname(os.path.abspath(__file__)), code)
    return subprocess.Popen(list(prefix) + [sys.executable, "-c", full], stdin=stdin,
                            stdout=subprocess.PIPE, universal_newlines=True)


def fresh_json(code, prefix=(), empty=None):
    """fresh(), waited for: the JSON it printed, or empty when it printed none."""
    out = fresh(code, prefix).communicate()[0]
    print("%s-> %s" % (" ".join(prefix) + " " if prefix else "", out))
    try:
        return json.loads(out)
    except ValueError:
        return empty
