"""The examples of docs/python.md, run as they stand."""

import doctest
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

PAGE = Path(__file__).resolve().parents[2] / "docs" / "python.md"


def test_the_interactive_examples_give_what_the_page_shows():
    failures, tried = doctest.testfile(str(PAGE), module_relative=False, optionflags=doctest.ELLIPSIS)
    assert tried >= 10
    assert failures == 0


def test_the_dask_example_over_csv_files_totals_by_region(tmp_path, monkeypatch):
    pytest.importorskip("dask.dataframe")
    text = PAGE.read_text(encoding="utf-8")
    block = text.split("A Dask DataFrame read from several CSV files")[1].split("```python\n")[1].split("```")[0]
    rng = np.random.default_rng(11)
    frames = []
    for part in range(3):
        frame = pd.DataFrame(
            {
                "region": rng.choice(["north", "south"], 50),
                "price": rng.integers(1, 100, 50),
                "qty": rng.integers(0, 9, 50),
                "disc": rng.choice([0, 0.25, 0.5], 50),
            }
        )
        frame.to_csv(tmp_path / f"orders-{part}.csv", index=False)
        frames.append(frame)
    monkeypatch.chdir(tmp_path)
    scope = {}
    exec(compile(block, str(PAGE), "exec"), scope)
    every = pd.concat(frames)
    expected = (every.price * every.qty * (1 - every.disc)).groupby(every.region).sum()
    assert scope["by_region"].sort_index().tolist() == expected.sort_index().tolist()
