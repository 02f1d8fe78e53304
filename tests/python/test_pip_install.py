"""pip installs the module from the checkout, offline, into a virtual environment."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


def test_pip_installs_the_module_into_a_virtual_environment(tmp_path):
    if shutil.which("cmake") is None:
        pytest.skip("no cmake to build the module with")
    venv = tmp_path / "venv"
    # The system's pip, setuptools, pybind11 and NumPy serve the environment:
    # nothing is downloaded (--no-index would refuse any download).
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", str(venv)],
                   check=True)
    python = venv / "bin" / "python"
    source = tmp_path / "checkout"
    # A copy of the sources, so that the build leaves nothing in the checkout.
    shutil.copytree(ROOT, source, ignore=shutil.ignore_patterns(".git", "build", "build-*", "__pycache__"))
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "EXPR_BUILD_DIR")}
    done = subprocess.run(
        [str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", str(source / "python")],
        env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    check = subprocess.run(
        [str(python), "-c", "import exprengine; print(exprengine.eval('x * 2', x=21)); print(exprengine.__file__)"],
        cwd=tmp_path, env=env, capture_output=True, text=True, check=True)
    value, where = check.stdout.splitlines()
    assert value == "42"
    assert Path(where).is_relative_to(venv)
