"""The Dask example: a formula column on a LocalCluster of two processes, checked against pandas."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "python" / "dask_columns.py"


def run_example(*args):
    return subprocess.run(
        [sys.executable, str(EXAMPLE), "--rows", "3000000", *args],
        capture_output=True,
        text=True,
        env=os.environ.copy(),
        timeout=600,
    )


@pytest.mark.parametrize(
    "formula, returncode, words",
    [
        (None, 0, "every row equals pandas' result"),
        ("price * qty * (1 - disc) * (qty <> 7)", 1, "rows differ from pandas"),
    ],
)
def test_dask_example(formula, returncode, words):
    done = run_example(*(["--formula", formula] if formula else []))
    assert done.returncode == returncode, done.stdout + done.stderr
    assert "3000000 rows in 8 partitions on 2 workers" in done.stdout
    assert words in done.stdout + done.stderr


def test_the_python_page_quotes_the_example_as_it_stands():
    page = (EXAMPLE.parents[2] / "docs" / "python.md").read_text(encoding="utf-8")
    section = page.split("## Formulas over data larger than one machine")[1].split("\n## ")[0]
    excerpts = [block.split("```")[0] for block in section.split("```python\n")[1:]]
    assert len(excerpts) == 2
    source = EXAMPLE.read_text(encoding="utf-8")
    for excerpt in excerpts:
        assert excerpt in source
