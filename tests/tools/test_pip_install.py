"""pip install of a copy of the source tree through its pyproject.toml
backend, offline and without build isolation, into a scratch virtual
environment (Python 3) and a scratch prefix (Python 2.7's pip); the qxphy
console script runs its own interpreter and lists the simulated board; pip
uninstall takes every file back; pip wheel makes a wheel."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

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


def files_under(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        found.update(os.path.join(folder, f) for f in files if not f.endswith((".pyc", ".pyo")))
    return found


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

    def check_command(self, qxphy, python, env):
        with open(qxphy) as f:
            line = f.readline().strip()
        self.assertTrue(line.startswith("#!/"), line)
        self.assertEqual(os.path.realpath(line[2:]), os.path.realpath(python))
        code, out = run([qxphy, "--version"], env=env)
        self.assertEqual((code, out.strip()), (0, "qxphy " + VERSION))
        code, out = run([qxphy, "--sim", "list"], env=env)
        self.assertEqual(code, 0, out)
        self.assertEqual(len(out.splitlines()), 6, out)
        self.assertIn("jtag:1", out)

    def install_use_uninstall(self, pip, python, root, env, extra=()):
        """pip install of the source through its build backend, the command,
        then pip uninstall, which must take every file the install added."""
        before = files_under(root)
        code, out = run(pip + ["install", "--no-index", "--no-build-isolation"] + list(extra) + [self.source],
                        env=env)
        self.assertEqual(code, 0, out)
        # Through the build backend: a wheel, never the legacy setup.py install.
        self.assertIn("Building wheel for qxphy", out)
        self.assertNotIn("setup.py install", out)
        self.check_command(os.path.join(root, "bin", "qxphy"), python, env)
        added = files_under(root) - before
        self.assertTrue([f for f in added if f.endswith(os.path.join("qxphy", "_version.py"))], sorted(added))
        code, out = run(pip + ["uninstall", "-y", "qxphy"], env=env)
        self.assertEqual(code, 0, out)
        self.assertEqual(sorted(files_under(root) - before), [])

    def test_python3_virtual_environment(self):
        python = python3_with_build_tools()
        self.assertIsNotNone(python, "no Python 3 with setuptools, wheel and venv (scripts/deps.sh installs them)")
        venv = os.path.join(self.scratch, "venv")
        args = [python, "-m", "venv", venv]
        if python != sys.executable:
            args.insert(3, "--system-site-packages")
        code, out = run(args, env=self.env)
        self.assertEqual(code, 0, out)
        self.install_use_uninstall([os.path.join(venv, "bin", "pip")], os.path.join(venv, "bin", "python"), venv,
                                   self.env)

    def test_python3_wheel(self):
        python = python3_with_build_tools()
        self.assertIsNotNone(python)
        out_dir = os.path.join(self.scratch, "wheels3")
        code, out = run([python, "-m", "pip", "wheel", "--no-index", "--no-build-isolation", "--no-deps", "-w",
                         out_dir, self.source], env=self.env)
        self.assertEqual(code, 0, out)
        self.check_wheel(out_dir)

    def check_wheel(self, out_dir):
        wheels = [f for f in os.listdir(out_dir) if f.endswith(".whl")]
        self.assertEqual(len(wheels), 1, wheels)
        self.assertTrue(wheels[0].startswith("qxphy-%s-cp" % VERSION), wheels[0])
        names = zipfile.ZipFile(os.path.join(out_dir, wheels[0])).namelist()
        self.assertTrue([n for n in names if n.startswith("QXPrimitives") and n.endswith(".so")], names)
        for name in ("qxphy/_version.py", "qxphy/cli.py",
                     "qxphy-%s.dist-info/RECORD" % VERSION, "qxphy-%s.dist-info/entry_points.txt" % VERSION):
            self.assertIn(name, names)

    def python2(self):
        if not PYTHON2 or run([PYTHON2, "-m", "pip", "--version"])[0] != 0:
            self.skipTest("no Python 2.7 with pip")
        return run([PYTHON2, "-c", "import sys; sys.stdout.write(sys.executable)"])[1]

    def test_python2_prefix(self):
        python = self.python2()
        prefix = os.path.join(self.scratch, "py2")
        env = dict(self.env, PYTHONPATH=os.path.join(prefix, "lib", "python2.7", "site-packages"))
        self.install_use_uninstall([python, "-m", "pip"], python, prefix, env, ["--prefix", prefix])

    def test_python2_wheel(self):
        python = self.python2()
        out_dir = os.path.join(self.scratch, "wheels2")
        code, out = run([python, "-m", "pip", "wheel", "--no-index", "--no-build-isolation", "--no-deps", "-w",
                         out_dir, self.source], env=self.env)
        self.assertEqual(code, 0, out)
        self.check_wheel(out_dir)


if __name__ == "__main__":
    unittest.main()
