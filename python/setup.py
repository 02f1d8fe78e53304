"""Builds the module exprengine for pip with the project's CMake build.

The module links the engine's libraries from the folders beside this one, so
the extension is made by CMake (the libraries and the module's target only,
in Release, for the interpreter that runs this script) and copied to where
setuptools expects it.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release", "-DEXPR_LIBRARY_ONLY=ON", "-DEXPR_PYTHON=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "exprengine", "-j", jobs], check=True)
        built = sorted((build / "python").glob("exprengine*.so"))
        if not built:
            raise RuntimeError(f"the CMake build made no module in {build / 'python'}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(ext_modules=[CMakeExtension("exprengine")], cmdclass={"build_ext": CMakeBuild})
