"""pip install of a copy of the source tree, offline and without build
isolation, into a scratch virtual environment (Python 3) and a scratch
prefix (Python 2.7's pip); then the qxphy console script lists the
simulated board."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ["QX_SOURCE_DIR"]
VERSION = os.environ["QX_EXPECTED_VERSION"]
PYTHON2 = os.environ.get("QX_PYTHON2", "")


def run(args, **kw):
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)
    out = p.communicate()[0].decode()
    return p.returncode, out


def python3_with_build_tools():
    """A Python 3 that has venv, setuptools and wheel: this interpreter, or
    the system's, whose venv can see its packages."""
    check = "import ensurepip, setuptools, wheel, venv"
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and run([python, "-c", check])[0] == 0:
            return python
    return None


def copy_source(into):
    """The files pip needs, as a user's checkout has them: no build trees."""
    try:
        names = subprocess.check_output(["git", "ls-files", "-co", "--exclude-standard"], cwd=SOURCE,
                                        stderr=subprocess.STDOUT).decode().splitlines()
    except (OSError, subprocess.CalledProcessError):  # not a checkout: every file but the build trees
        names = []
        for root, dirs, files in os.walk(SOURCE):
            dirs[:] = [d for d in dirs if not d.startswith(("build", ".")) and d != "__pycache__"]
            names += [os.path.relpath(os.path.join(root, f), SOURCE) for f in files]
    for name in names:
        if name.split("/")[0] in ("tests", "bench", "fuzz"):
            continue
        source = os.path.join(SOURCE, name)
        if not os.path.isfile(source):
            continue
        target = os.path.join(into, name)
        if not os.path.isdir(os.path.dirname(target)):
            os.makedirs(os.path.dirname(target))
        shutil.copy2(source, target)


class PipInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="qx-pip-")
        cls.source = os.path.join(cls.scratch, "source")
        copy_source(cls.source)
        cls.env = dict(os.environ)
        cls.env.pop("PYTHONPATH", None)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def check_command(self, qxphy, env):
        code, out = run([qxphy, "--version"], env=env)
        self.assertEqual((code, out.strip()), (0, "qxphy " + VERSION))
        code, out = run([qxphy, "--sim", "list"], env=env)
        self.assertEqual(code, 0, out)
        self.assertEqual(len(out.splitlines()), 6, out)
        self.assertIn("jtag:1", out)

    def test_python3_virtual_environment(self):
        python = python3_with_build_tools()
        self.assertIsNotNone(python, "no Python 3 with setuptools, wheel and venv (scripts/deps.sh installs them)")
        venv = os.path.join(self.scratch, "venv")
        args = [python, "-m", "venv", venv]
        if python != sys.executable:
            args.insert(3, "--system-site-packages")
        code, out = run(args, env=self.env)
        self.assertEqual(code, 0, out)
        code, out = run([os.path.join(venv, "bin", "pip"), "install", "--no-index", "--no-build-isolation",
                         self.source], env=self.env)
        self.assertEqual(code, 0, out)
        self.check_command(os.path.join(venv, "bin", "qxphy"), self.env)

    def test_python2_prefix(self):
        if not PYTHON2 or run([PYTHON2, "-m", "pip", "--version"])[0] != 0:
            self.skipTest("no Python 2.7 with pip")
        prefix = os.path.join(self.scratch, "py2")
        code, out = run([PYTHON2, "-m", "pip", "install", "--no-index", "--no-build-isolation", "--prefix", prefix,
                         self.source], env=self.env)
        self.assertEqual(code, 0, out)
        env = dict(self.env, PYTHONPATH=os.path.join(prefix, "lib", "python2.7", "site-packages"))
        self.check_command(os.path.join(prefix, "bin", "qxphy"), env)


if __name__ == "__main__":
    unittest.main()
