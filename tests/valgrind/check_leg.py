"""Runs each fault of the faulty extension under the memcheck leg's own
command and checks that the leg fails and names the fault.

Usage: check_leg.py MODULE_DIR ENV VALGRIND ARGS... PYTHON
ENV is the leg's extra environment (NAME=value, or empty)."""
import os
import subprocess
import sys

# Each fault: the statement that commits it and what memcheck says of it.
FAULTS = [
    ("over-read", "qx_faulty.over_read()", "Invalid read"),
    ("leak", "qx_faulty.leak()", "definitely lost"),
    # A fresh object whose only other reference is the argument tuple's.
    ("over-decref", "qx_faulty.over_decref(bytes(bytearray(4097)))", "Invalid read"),
]
CONTROL = ("none", "qx_faulty", None)


def run(command, env, statement):
    script = "import qx_faulty\n%s\n" % statement
    child = subprocess.Popen(command + ["-c", script], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, err = child.communicate()
    return child.returncode, err.decode("utf-8", "replace")


def main():
    module_dir, extra, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    env = dict(os.environ)
    env["PYTHONPATH"] = module_dir
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    if extra:
        name, _, value = extra.partition("=")
        env[name] = value
    failures = []
    # The same command with no fault must pass, or the checks below prove nothing.
    code, err = run(command, env, CONTROL[1])
    if code != 0:
        failures.append("a clean run failed the leg (exit %d):\n%s" % (code, err))
    for name, statement, report in FAULTS:
        code, err = run(command, env, statement)
        if code != 99 or report not in err:
            failures.append("%s: exit %d, expected 99 and %r in:\n%s" % (name, code, report, err))
        else:
            sys.stdout.write("%s: reported (%s)\n" % (name, report))
    for failure in failures:
        sys.stdout.write(failure + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
