"""cmake --install into a scratch prefix, then what users do with it: a C
host built with pkg-config and one built with find_package, both against the
installed header; the installed tavik and qxphy commands, their man pages
and completion."""
import os
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ["QX_BUILD_DIR"]
VERSION = os.environ["QX_EXPECTED_VERSION"]
HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "host")


def check_output(args, **kw):
    return subprocess.check_output(args, stderr=subprocess.STDOUT, **kw).decode()


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="qx-install-")
        cls.prefix = os.path.join(cls.scratch, "prefix")
        check_output(["cmake", "--install", BUILD, "--prefix", cls.prefix])
        libdirs = [d for d in ("lib", "lib64") if os.path.isdir(os.path.join(cls.prefix, d, "pkgconfig"))]
        cls.libdir = os.path.join(cls.prefix, libdirs[0])
        # Nothing of the source or build tree on the compiler's paths.
        cls.env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(cls.libdir, "pkgconfig"), LD_LIBRARY_PATH=cls.libdir)
        cls.env.pop("PYTHONPATH", None)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def run_host(self, program):
        out = check_output([program], env=self.env)
        self.assertIn("InitTavik called\nGetDeviceCount called\n", out)
        self.assertIn("host: 0 board(s), device past the end null", out)

    def test_layout(self):
        for path in ["include/tavik_dac_intf.h", "bin/tavik", "bin/qxphy", "share/man/man1/qxphy.1",
                     "share/man/man1/tavik.1", "share/bash-completion/completions/qxphy",
                     "share/bash-completion/completions/tavik"]:
            self.assertTrue(os.path.exists(os.path.join(self.prefix, path)), path)
        for path in ["Tavik_DAC_Intf.so", "pkgconfig/tavik_dac_intf.pc", "cmake/Tavik_DAC_Intf/Tavik_DAC_IntfConfig.cmake"]:
            self.assertTrue(os.path.exists(os.path.join(self.libdir, path)), path)

    def test_pkg_config_host(self):
        self.assertEqual(check_output(["pkg-config", "--modversion", "tavik_dac_intf"], env=self.env).strip(), VERSION)
        flags = check_output(["pkg-config", "--cflags", "--libs", "tavik_dac_intf"], env=self.env).split()
        includes = [os.path.normpath(f[2:]) for f in flags if f.startswith("-I")]
        self.assertEqual(includes, [os.path.join(self.prefix, "include")])
        program = os.path.join(self.scratch, "host_pkgconfig")
        check_output(["cc", "-Wall", "-Werror", "-o", program, os.path.join(HOST, "host.c")] + flags, env=self.env)
        self.run_host(program)

    def test_the_readme_shows_the_hosts_as_they_are(self):
        with open(os.path.join(HOST, "..", "..", "README.md")) as f:
            readme = f.read()
        for name in ("host.c", "CMakeLists.txt"):
            with open(os.path.join(HOST, name)) as f:
                shown = "".join("    " + line if line.strip() else "\n" for line in f.read().splitlines(True))
            self.assertIn(shown, readme, name)

    def test_find_package_host(self):
        build = os.path.join(self.scratch, "host-build")
        check_output(["cmake", "-S", HOST, "-B", build, "-DCMAKE_PREFIX_PATH=" + self.prefix,
                      "-DWANTED_VERSION=" + VERSION], env=self.env)
        check_output(["cmake", "--build", build], env=self.env)
        self.run_host(os.path.join(build, "host"))

    def test_installed_commands(self):
        env = dict(self.env)
        env.pop("LD_LIBRARY_PATH")  # tavik finds the library beside it by its run path
        self.assertEqual(check_output([os.path.join(self.prefix, "bin", "tavik"), "--version"], env=env).strip(),
                         "tavik " + VERSION)
        qxphy = os.path.join(self.prefix, "bin", "qxphy")
        with open(qxphy) as f:
            interpreter = f.readline().strip()[2:]
        # The interpreter itself, not a launcher in front of it (a pyenv shim).
        wanted = check_output([os.environ["QX_PYTHON3"], "-c", "import sys; print(sys.executable)"]).strip()
        self.assertEqual(os.path.realpath(interpreter), os.path.realpath(wanted))
        self.assertEqual(check_output([qxphy, "--version"], env=env).strip(), "qxphy " + VERSION)
        out = check_output([qxphy, "--sim", "list"], env=env)
        self.assertEqual(len(out.splitlines()), 6)

    def test_man_pages_and_completion(self):
        env = dict(self.env, MANPATH=os.path.join(self.prefix, "share", "man"), MANWIDTH="80", MAN_KEEP_FORMATTING="")
        for tool in ("qxphy", "tavik"):
            page = check_output(["man", "-P", "cat", tool], env=env)
            self.assertTrue(page.lstrip().startswith("%s(1)" % tool.upper()), page[:80])
            completion = os.path.join(self.prefix, "share", "bash-completion", "completions", tool)
            script = 'source "$0"; COMP_WORDS=(%s ""); COMP_CWORD=1; _%s; echo "${COMPREPLY[*]}"' % (tool, tool)
            self.assertIn("list", check_output(["bash", "-c", script, completion]))


if __name__ == "__main__":
    unittest.main()
