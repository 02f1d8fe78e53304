"""pandas frames, Series and dicts of arrays through eval_frame and Engine.calc_frame."""

import math
import pickle
import re

import numpy as np
import pandas as pd
import pytest

import exprengine
from paths import evaluate

FRAME_CASES = [
    # columns, text, expected values (None for a missing result)
    ({"price": np.array([2, 10, 4], dtype="int64"), "qty": np.array([4, 1, 3], dtype="int64")}, "price * qty", [8, 10, 12]),
    ({"a": np.array([1.5, -2, 3], dtype="float32"), "b": np.array([True, False, True])}, "a * 2 + b", [4, -4, 7]),
    ({"a": np.array([200, 7, 0], dtype="uint8"), "b": np.array([-100, 5, 127], dtype="int8")}, "a + b", [100, 12, 127]),
    ({"a": np.array([2**40, -1], dtype="int64"), "b": np.array([3, 2**32], dtype="uint64")}, "a - b", [2**40 - 3, -1 - 2**32]),
    # A missing cell gives a missing result; one in a column the text does not read does not.
    ({"x": np.array([1.0, np.nan, 3]), "y": np.array([np.nan, 1, 1])}, "x * 10", [10, None, 30]),
    ({"x": pd.array([1, None, 3], dtype="Int64")}, "x + 1", [2, None, 4]),
    # A column of Python values sends the frame row by row.
    ({"name": np.array(["苹果", "pear"], dtype=object), "n": np.array([2, 3])}, "name || ':' || n", ["苹果:2", "pear:3"]),
    # A column the text does not read plays no part, whatever it holds.
    ({"name": np.array(["a", None], dtype=object), "n": np.array([2.0, 3])}, "n * 2", [4, 6]),
    ({"name": np.array(["a", None], dtype=object), "n": np.array([2.0, 3])}, "upper(name)", ["A", None]),
    # nor does a column whose name the engine cannot hold (a lone surrogate), strict or not.
    ({"a\udc80": np.array([1.0, 2]), "n": np.array([2.0, 3])}, "n * 2", [4, 6]),
    # Names ignore letter case, as everywhere in the language.
    ({"Price": np.array([1.0, 2])}, "PRICE + price", [2, 4]),
]


def row_by_row(columns, text):
    """Each row through every path of the engine, as the frame function should give it:
    a missing value in a column the text names gives a missing result."""
    read = [name for name in columns if re.search(rf"\b{name}\b", text, re.IGNORECASE)]
    results = []
    for values in zip(*[list(v) for v in columns.values()]):
        row = {name: value.item() if hasattr(value, "item") else value for name, value in zip(columns, values)}
        if any(row[name] is None or row[name] is pd.NA or (isinstance(row[name], float) and math.isnan(row[name])) for name in read):
            results.append(None)
            continue
        variables = {name: row[name] for name in read}
        value = evaluate(text, **variables)
        results.append(float(value) if type(value) in (int, float) else value)
    return results


@pytest.mark.parametrize("columns, text, expected", FRAME_CASES)
def test_frames_agree_with_the_engine_row_by_row(columns, text, expected):
    frame = pd.DataFrame(columns, index=[f"r{i}" for i in range(len(expected))])
    result = exprengine.eval_frame(frame, text)
    assert isinstance(result, pd.Series)
    assert result.name == text and list(result.index) == list(frame.index)
    got = [None if (isinstance(v, float) and math.isnan(v)) or v is None else v for v in result.tolist()]
    assert got == row_by_row(columns, text) == expected
    if all(isinstance(v, (int, float)) or v is None for v in expected):
        assert result.dtype == np.float64
    # A dict of the same arrays gives the same values.
    from_dict = exprengine.eval_frame(dict(columns), text)
    assert list(from_dict.index) == list(range(len(expected)))
    assert from_dict.equals(pd.Series(result.to_numpy(), name=text))


def test_a_frame_of_columns_that_are_not_contiguous():
    frame = pd.DataFrame(np.arange(12.0).reshape(4, 3), columns=["a", "b", "c"])
    assert not frame["a"].to_numpy().flags.c_contiguous or frame["a"].to_numpy().base is not None
    assert exprengine.eval_frame(frame, "a + b * c").tolist() == (frame.a + frame.b * frame.c).tolist()


def test_a_contiguous_float64_column_is_read_in_place():
    column = pd.Series(np.arange(5.0), name="x")
    assert np.shares_memory(exprengine._numeric("x", column), column.to_numpy())
    converted = exprengine._numeric("y", pd.Series(np.arange(5)))
    assert converted.dtype == np.float64 and converted.tolist() == [0, 1, 2, 3, 4]


def test_a_series_is_the_column_of_its_name_and_assign_adds_a_column():
    series = pd.Series([1.0, 2.0], index=[10, 20], name="x")
    assert exprengine.eval_frame(series, "x * 3").tolist() == [3.0, 6.0]
    engine = exprengine.Engine()
    engine["rate"] = 0.5
    frame = pd.DataFrame({"x": [2.0, 4.0]})
    added = engine.calc_frame(frame, "x * rate", assign="half")
    assert list(added.columns) == ["x", "half"] and added["half"].tolist() == [1.0, 2.0]
    assert list(frame.columns) == ["x"]  # a new frame, as DataFrame.assign gives
    # Without a text: the one parsed last.
    assert engine.calc_frame(frame).tolist() == [1.0, 2.0]


def test_an_error_names_the_row_and_the_index_label():
    # Row 1 is missing and skipped; row 3 divides by zero: the row counts in
    # the whole frame, and the label is the frame's.
    frame = pd.DataFrame({"a": [1.0, np.nan, 2, 3], "b": [1.0, 1, 2, 0]}, index=["p", "q", "r", "s"])
    with pytest.raises(exprengine.Error) as raised:
        exprengine.eval_frame(frame, "a / b")
    error = raised.value
    assert (error.row, error.index, error.message) == (3, "s", "Division by zero")
    assert str(error).split("\n")[0] == "Division by zero in row 3 (index 's') at character 2:"
    # The row path names its row too.
    frame["t"] = ["x", "y", "z", "w"]
    with pytest.raises(exprengine.Error) as raised:
        exprengine.eval_frame(frame, "t || (a / b)")
    assert (raised.value.row, raised.value.index) == (3, "s")
    # missing="raise": a NaN input raises at its row.
    with pytest.raises(exprengine.Error) as raised:
        exprengine.eval_frame(frame, "a * 2", missing="raise")
    assert (raised.value.row, raised.value.index, raised.value.message) == (1, "q", "Invalid floating point operation")


BAD_FRAMES = [
    # data, text, exception, words of its message
    (pd.DataFrame({"z": np.array([1j, 2j])}), "z + 1", TypeError, "dtype complex128"),
    ([1.0, 2.0], "x", TypeError, "not 'list'"),
    (pd.Series([1.0]), "x", TypeError, "no str name"),
    ({"x": np.zeros(2), "y": np.zeros(3)}, "x + y", ValueError, "'y' has 3 rows"),
    ({"x": np.zeros((2, 2))}, "x", TypeError, "one-dimensional"),
    (pd.DataFrame({"x": [1.0]}), "x", ValueError, "missing must be one of"),
]


@pytest.mark.parametrize("data, text, exception, words", BAD_FRAMES)
def test_bad_frames_raise_clearly(data, text, exception, words):
    options = {"missing": "skip"} if "missing" in words else {}
    with pytest.raises(exception, match=words):
        exprengine.eval_frame(data, text, **options)


def test_calc_columns_names_dtypes_and_refuses_frames_briefly():
    engine = exprengine.Engine()
    for values, words in [
        (np.arange(3), "not int64: convert it with astype"),
        (np.array([1.5], dtype="float32"), "not float32"),
        (np.array(["a"], dtype=object), "not object: a column of Python values"),
        (np.array([True]), "not bool"),
    ]:
        with pytest.raises(TypeError, match=words):
            engine.calc_columns("x + 1", {"x": values})
    frame = pd.DataFrame({"x": np.arange(1000.0)})
    with pytest.raises(TypeError) as raised:
        engine.calc_columns("x + 1", frame)
    assert len(str(raised.value)) < 200 and "calc_frame" in str(raised.value)


FRAME_DOORS = {
    "eval_frame": lambda frame, text, **options: exprengine.eval_frame(frame, text, **options),
    "Engine.calc_frame": lambda frame, text, **options: exprengine.Engine().calc_frame(frame, text, **options),
    "Formula": lambda frame, text, **options: exprengine.Formula(text, **options)(frame),
    "Formula, pickled": lambda frame, text, **options: pickle.loads(pickle.dumps(exprengine.Formula(text, **options)))(frame),
}


@pytest.mark.parametrize("door", FRAME_DOORS)
@pytest.mark.parametrize(
    "columns, text, place",
    [
        # columns (numeric ones go through calc_columns, a column of text row by row), text, the place refused
        ({"price": np.array([2.0, 3.0]), "qty": np.array([10, 20])}, "price * qtty", (8, 4)),
        ({"name": np.array(["a", "b"], dtype=object), "qty": np.array([1.0, 2.0])}, "name || qtty", (8, 4)),
        ({"price": np.array([2.0, 3.0]), "qty": np.array([10, 20])}, "price > 1 & qty < 15", (10, 1)),
        ({"name": np.array(["a", "b"], dtype=object), "qty": np.array([1.0, 2.0])}, "qty; name", (5, 4)),
    ],
)
def test_frames_refuse_a_text_that_misreads_before_any_row_unless_strict_is_false(door, columns, text, place):
    frame = pd.DataFrame(columns, index=["x", "y"])
    with pytest.raises(exprengine.Error) as caught:
        FRAME_DOORS[door](frame, text)
    assert (caught.value.position, caught.value.length) == place
    assert caught.value.row is None, "refused before any row"
    # strict=False: the text as the engine reads it, row by row.
    lenient = FRAME_DOORS[door](frame, text, strict=False)
    assert list(lenient.index) == ["x", "y"]
    assert lenient.tolist() == row_by_row(columns, text)


def test_a_formula_called_with_variables_is_strict_unless_told_otherwise():
    with pytest.raises(exprengine.Error) as caught:
        exprengine.Formula("price * qtty")(price=2.0, qty=3.0)
    assert (caught.value.position, caught.value.length) == (8, 4)
    assert exprengine.Formula("price * qty")(price=2.0, qty=3.0) == 6
    lenient = exprengine.Formula("price * qtty", strict=False)
    assert lenient(price=2.0, qty=3.0) == evaluate("price * qtty", price=2.0, qty=3.0)
    assert pickle.loads(pickle.dumps(lenient)).strict is False
