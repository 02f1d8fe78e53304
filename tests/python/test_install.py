"""The module imports from an install prefix, with no build tree on the path."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import exprengine


def test_the_module_imports_after_install(tmp_path):
    build = Path(os.environ.get("EXPR_BUILD_DIR") or Path(exprengine.__file__).parents[1])
    if not (build / "CMakeCache.txt").is_file():
        pytest.skip("the module was not imported from a build tree")
    cmake = shutil.which("cmake")
    subprocess.run([cmake, "--install", str(build), "--prefix", str(tmp_path)], check=True, capture_output=True)
    installed = list(tmp_path.glob("lib/python3.*/dist-packages/exprengine*.so"))
    assert len(installed) == 1
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(installed[0].parent)
    done = subprocess.run(
        [sys.executable, "-c", "import exprengine; print(exprengine.eval('x * 2', x=21)); print(exprengine.__file__)"],
        cwd=tmp_path,
        env=env,
        capture_output=True,
        text=True,
        check=True,
    )
    assert done.stdout.splitlines() == ["42", str(installed[0])]
