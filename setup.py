"""The build of pip install . (pyproject.toml names setuptools as the
backend): QXPrimitives compiled by CMake and the qxphy package, for the
interpreter that runs pip. The metadata is pyproject.toml's; a setuptools
too old to read it (Python 2.7's) takes the same from here.
"""
import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile
from distutils.util import get_platform

from setuptools import Command, Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(HERE, "CMakeLists.txt")) as f:
        match = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read())
    return match.group(1)


VERSION = project_version()


class CMakeExtension(Extension):
    def __init__(self, name):
        Extension.__init__(self, name, sources=[])


class CMakeBuild(build_ext):
    """Configures the project for this interpreter alone and builds its
    module target; the library's tests, benchmarks and tools stay out."""

    def build_extension(self, ext):
        major = sys.version_info[0]
        build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        configure = ["cmake", "-S", HERE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DQX_BUILD_TESTS=OFF", "-DQX_BUILD_BENCH=OFF"]
        if major == 2:
            configure.append("-DQX_PYTHON2=" + sys.executable)
        else:
            configure.append("-DPython3_EXECUTABLE=" + sys.executable)
        subprocess.check_call(configure)
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "QXPrimitives_py%d" % major,
                               "--parallel", str(min(4, os.cpu_count() if hasattr(os, "cpu_count") else 2))])
        built = os.path.join(build_dir, "python%d" % major, "QXPrimitives.so")
        target = self.get_ext_fullpath(ext.name)
        if not os.path.isdir(os.path.dirname(target)):
            os.makedirs(os.path.dirname(target))
        shutil.copyfile(built, target)


class BuildPy(build_py):
    """The package with the project's version, listed among the outputs so
    that an install records it and an uninstall removes it."""

    def version_file(self):
        return os.path.join(self.build_lib, "qxphy", "_version.py")

    def run(self):
        build_py.run(self)
        with open(self.version_file(), "w") as f:
            f.write('version = "%s"\n' % VERSION)

    def get_outputs(self, *args, **kwargs):
        return build_py.get_outputs(self, *args, **kwargs) + [self.version_file()]


class BdistWheel(Command):
    """A wheel of the built tree, for an interpreter without the wheel
    package (Python 2.7 has no Debian package of it, and pip builds through
    pyproject.toml's backend, which asks for bdist_wheel). It holds what
    build puts into build_lib: the package and QXPrimitives, for this
    interpreter and platform alone."""

    description = "a wheel of the built package (without the wheel package)"
    user_options = [("dist-dir=", "d", "where the wheel goes")]

    def initialize_options(self):
        self.dist_dir = None

    def finalize_options(self):
        self.dist_dir = self.dist_dir or "dist"

    def run(self):
        self.run_command("build")
        build_lib = self.get_finalized_command("build").build_platlib
        egg_info = self.get_finalized_command("egg_info")
        egg_info.run()
        name = "%s-%s" % (self.distribution.get_name(), VERSION)
        dist_info = os.path.join(build_lib, name + ".dist-info")
        self.egg2dist(egg_info.egg_info, dist_info)
        with open(os.path.join(dist_info, "WHEEL"), "w") as f:
            f.write("Wheel-Version: 1.0\nGenerator: qxphy setup.py\nRoot-Is-Purelib: false\nTag: %s\n" % wheel_tag())
        if not os.path.isdir(self.dist_dir):
            os.makedirs(self.dist_dir)
        write_wheel(build_lib, os.path.join(self.dist_dir, "%s-%s.whl" % (name, wheel_tag())), dist_info)

    def egg2dist(self, egg_info_dir, dist_info_dir):
        """The dist-info folder from the egg-info one (setuptools' dist_info
        command calls this, as it calls the wheel package's)."""
        if os.path.isdir(dist_info_dir):
            shutil.rmtree(dist_info_dir)
        os.makedirs(dist_info_dir)
        shutil.copyfile(os.path.join(egg_info_dir, "PKG-INFO"), os.path.join(dist_info_dir, "METADATA"))
        for name in ("entry_points.txt", "top_level.txt"):
            if os.path.exists(os.path.join(egg_info_dir, name)):
                shutil.copyfile(os.path.join(egg_info_dir, name), os.path.join(dist_info_dir, name))


def wheel_tag():
    """The tag pip takes for this interpreter: cp27-cp27mu-linux_x86_64."""
    version = "cp%d%d" % sys.version_info[:2]
    soabi = sysconfig.get_config_var("SOABI")
    if soabi and soabi.startswith("cpython-"):
        abi = "cp" + soabi.split("-")[1]
    else:
        abi = version + ("d" if hasattr(sys, "gettotalrefcount") else "") + \
            ("m" if sysconfig.get_config_var("WITH_PYMALLOC") else "") + ("u" if sys.maxunicode == 0x10FFFF else "")
    return "%s-%s-%s" % (version, abi, get_platform().replace("-", "_").replace(".", "_"))


def write_wheel(root, path, dist_info):
    """The files under root, with the RECORD of their digests and sizes."""
    records = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as whl:
        for folder, dirs, files in os.walk(root):
            dirs[:] = sorted(d for d in dirs if d != "__pycache__")
            for name in sorted(files):
                full = os.path.join(folder, name)
                arcname = os.path.relpath(full, root).replace(os.sep, "/")
                if name.endswith(".pyc") or arcname.endswith(".dist-info/RECORD"):
                    continue
                with open(full, "rb") as f:
                    data = f.read()
                digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
                records.append("%s,sha256=%s,%d" % (arcname, digest, len(data)))
                whl.write(full, arcname)
        record = os.path.relpath(os.path.join(dist_info, "RECORD"), root).replace(os.sep, "/")
        whl.writestr(record, "\n".join(records + [record + ",,"]) + "\n")


def has_wheel_package():
    try:
        import wheel.bdist_wheel  # noqa: F401
        return True
    except ImportError:
        return False


def reads_pyproject_metadata():
    """setuptools 61 and later take the [project] table of pyproject.toml."""
    import setuptools
    return int(setuptools.__version__.split(".")[0]) >= 61


METADATA = {} if reads_pyproject_metadata() else {
    "name": "qxphy",
    "description": "Ethernet PHY access (QXPrimitives) and the qxphy command",
    "entry_points": {"console_scripts": ["qxphy = qxphy.cli:main"]},
}

setup(
    version=VERSION,
    package_dir={"": "python"},
    packages=["qxphy"],
    ext_modules=[CMakeExtension("QXPrimitives")],
    cmdclass=dict({"build_ext": CMakeBuild, "build_py": BuildPy},
                  **({} if has_wheel_package() else {"bdist_wheel": BdistWheel})),
    zip_safe=False,
    **METADATA
)
