"""The compiled half of the package kelpor, built by the project's CMake.

The version is the one in CMakeLists.txt's project(): the module reports
the same as kelpor.__version__.
"""

import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"^project\(\s*Kelpor\s+VERSION\s+([0-9.]+)", text, re.MULTILINE)
    if found is None:
        raise RuntimeError("CMakeLists.txt: no project(Kelpor VERSION x.y.z) to take the version from")
    return found[1]


def pybind11_arguments():
    """pybind11's CMake files from its Python package where pip installed
    one (an isolated build); else CMake finds Debian's pybind11-dev."""
    try:
        import pybind11
    except ImportError:
        return []
    return [f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"]


def parallel_arguments():
    # CMAKE_BUILD_PARALLEL_LEVEL, where set, is cmake's own.
    if "CMAKE_BUILD_PARALLEL_LEVEL" in os.environ:
        return []
    return ["-j", str(len(os.sched_getaffinity(0)))]


class CMakeBuild(build_ext):
    """Configures the project with the module alone (no tests, no desktop
    program) for this interpreter, builds it and puts it where setuptools
    packs extensions."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release", "-DKELPOR_PYTHON=ON", "-DKELPOR_TESTS=OFF", "-DKELPOR_UI=OFF",
            f"-DPython3_EXECUTABLE={sys.executable}",
            *pybind11_arguments(),
        ]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "kelpor_python", *parallel_arguments()],
                       check=True)
        built = build / "python" / "kelpor" / ("_kelpor" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    ext_modules=[Extension("kelpor._kelpor", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside the project's own build folders, not in its top.
    options={"build": {"build_base": "build/pip"}},
)
