"""pip install . : QXPrimitives (compiled by CMake) and the qxphy package for
the interpreter that runs pip. Offline, with setuptools (and, for Python 3's
pip, wheel) present: pip install --no-build-isolation .
"""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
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
    """The package with the project's version."""

    def run(self):
        build_py.run(self)
        with open(os.path.join(self.build_lib, "qxphy", "_version.py"), "w") as f:
            f.write('version = "%s"\n' % VERSION)


setup(
    name="qxphy",
    version=VERSION,
    description="Ethernet PHY access (QXPrimitives) and the qxphy command",
    package_dir={"": "python"},
    packages=["qxphy"],
    ext_modules=[CMakeExtension("QXPrimitives")],
    cmdclass={"build_ext": CMakeBuild, "build_py": BuildPy},
    entry_points={"console_scripts": ["qxphy = qxphy.cli:main"]},
    zip_safe=False,
)
