"""The README's scripts with stand-ins for cmake, ctest and the package
query on PATH, in a scratch copy of scripts/: the job count they pass on,
run-main.sh showing the compiler's messages when the build fails, and
test.sh naming the legs and tests that failed in its last lines."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")

# Every call is logged; `cmake --build` fails with a compiler's message
# when FAIL_BUILD is set, and `--target help` names both module targets
# and a fuzz target.
FAKE_CMAKE = r"""#!/bin/sh
echo "$(basename "$0") $*" >>"$LOG"
case " $* " in
  *" --target help "*) echo "... QXPrimitives_py2"; echo "... QXPrimitives_py3"; echo "... fuzz_x"; exit 0 ;;
  *" --build "*) if [ -n "$FAIL_BUILD" ]; then
      echo "src/module/entry_points.cpp:12:3: error: expected ';' before 'return'" >&2; exit 2; fi ;;
esac
# ctest fails in the test directory FAIL_CTEST names, listing one failed test
# where ctest itself lists them.
if [ "$(basename "$0")" = ctest ] && [ -n "$FAIL_CTEST" ] && [ "$2" = "$FAIL_CTEST" ]; then
  mkdir -p "$2/Testing/Temporary"; echo "17:Chip.Fails" >"$2/Testing/Temporary/LastTestsFailed.log"; exit 8
fi
exit 0
"""


def write(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class Scripts(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qx-scripts-")
        os.mkdir(os.path.join(self.root, "scripts"))
        # Every top-level script, so one a script sources is there too.
        for name in os.listdir(SCRIPTS):
            if name.endswith(".sh"):
                shutil.copy(os.path.join(SCRIPTS, name), os.path.join(self.root, "scripts", name))
        write(os.path.join(self.root, "scripts", "wine-run.sh"), "#!/bin/sh\nexit 0\n")
        os.mkdir(os.path.join(self.root, "scripts", "kernel"))
        write(os.path.join(self.root, "scripts", "kernel", "leg.sh"), "#!/bin/sh\nexit 0\n")
        os.makedirs(os.path.join(self.root, "build-tsan", "tests", "board"))
        write(os.path.join(self.root, "build-tsan", "tests", "board", "board_test"), "#!/bin/sh\nexit 0\n")
        os.mkdir(os.path.join(self.root, "fuzz"))
        write(os.path.join(self.root, "fuzz", "fuzz_x.cpp"), "")
        bin_dir = os.path.join(self.root, "bin")
        os.mkdir(bin_dir)
        for tool in ("i686-w64-mingw32-g++", "wine"):
            write(os.path.join(bin_dir, tool), "#!/bin/sh\nexit 0\n")
        for tool in ("cmake", "ctest"):
            write(os.path.join(bin_dir, tool), FAKE_CMAKE)
        write(os.path.join(bin_dir, "nproc"), "#!/bin/sh\necho 7\n")
        write(os.path.join(bin_dir, "dpkg-query"), "#!/bin/sh\necho 'install ok installed'\n")
        self.log = os.path.join(self.root, "log")
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], LOG=self.log)
        self.env.pop("QX_JOBS", None)

    def tearDown(self):
        shutil.rmtree(self.root)

    def run_script(self, name, *args, **env):
        p = subprocess.Popen([os.path.join(self.root, "scripts", name)] + list(args), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, env=dict(self.env, **env))
        out = p.communicate()[0].decode()
        calls = []
        if os.path.exists(self.log):
            with open(self.log) as f:
                calls = f.read().splitlines()
            os.remove(self.log)
        return p.returncode, out, calls

    def job_counts(self, calls):
        return sorted(set(w for c in calls for w in c.split() if w.startswith("-j")))

    def test_the_job_count_reaches_every_build_and_test(self):
        cases = [
            ("build.sh", [], {}, ["-j7"]),
            ("build.sh", ["-j", "3"], {}, ["-j3"]),
            ("build.sh", ["--jobs=2"], {}, ["-j2"]),
            ("build.sh", [], {"QX_JOBS": "5"}, ["-j5"]),
            ("test.sh", ["-j4"], {}, ["-j4"]),
            ("run-main.sh", ["-j", "2"], {}, ["-j2"]),
            ("fuzz.sh", ["-j", "3", "1"], {}, ["-j3"]),
        ]
        for name, args, env, expected in cases:
            code, out, calls = self.run_script(name, *args, **env)
            self.assertEqual(self.job_counts(calls), expected, (name, args, out))
        code, out, calls = self.run_script("test.sh", "-j2")
        self.assertIn("ctest --test-dir build -j2 --output-on-failure --timeout 300", calls)

    def test_the_test_command_ends_by_naming_what_failed(self):
        code, out, calls = self.run_script("test.sh")
        self.assertEqual((code, out.splitlines()[-1]), (0, "== every leg passed"), out)
        for leg, test_dir in (("native tests", "build"), ("sanitizers", "build-asan"),
                              ("Windows under Wine", "build-win32")):
            code, out, calls = self.run_script("test.sh", FAIL_CTEST=test_dir)
            self.assertEqual((code, out.splitlines()[-3:]),
                             (1, ["== failed legs (and their failed tests):", "  " + leg, "    17:Chip.Fails"]),
                             out)

    def test_a_bad_job_count_is_refused(self):
        for args in (["-j", "0"], ["-j", "x"], ["-j"]):
            code, out, calls = self.run_script("build.sh", *args)
            self.assertEqual((code, calls), (2, []), args)

    def test_run_main_shows_the_compiler_errors(self):
        code, out, calls = self.run_script("run-main.sh", FAIL_BUILD="1")
        self.assertNotEqual(code, 0)
        self.assertIn("error: expected ';' before 'return'", out)
        builds = [c for c in calls if c.startswith("cmake --build build ") and "help" not in c]
        self.assertEqual(builds, ["cmake --build build -j7 --target QXPrimitives_py2 QXPrimitives_py3"])
        self.assertEqual(out.count("error: expected"), 1, out)


if __name__ == "__main__":
    unittest.main()
