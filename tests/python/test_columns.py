"""calc_columns: whole columns of float64 in place, against a Python loop."""

import array

import numpy as np
import pytest

import exprengine


def loop(engine, text, columns):
    """The text row by row through set() and calc(), as floats."""
    engine.parse(text)
    rows = len(next(iter(columns.values())))
    result = []
    for i in range(rows):
        for name, values in columns.items():
            engine.set(name, float(values[i]))
        result.append(float(engine.calc()))
    return np.array(result)


@pytest.fixture
def data():
    rng = np.random.default_rng(7)
    rows = 3000  # more than one block of rows, and not a multiple of one
    return {
        "price": rng.uniform(1, 100, rows),
        "qty": rng.integers(0, 20, rows).astype("float64"),
        "disc": rng.uniform(0, 0.5, rows),
        "价格": rng.uniform(-1, 1, rows),
    }


FORMULAS = [
    "price * qty * (1 - disc)",
    "qty > 10 ? price * 0.9 : price + disc",
    "sqrt(price) + max(qty, 3) - abs(价格)",
    "total := price * qty, total - total * disc",
    "hyp(price, qty) / 2",  # a Python function on every row
    "价格 < 0 ? 0 : 价格 * base",  # a variable that is no column
]


@pytest.mark.parametrize("text", FORMULAS)
def test_columns_agree_with_a_python_loop(text, data):
    engine = exprengine.Engine()
    engine.function("hyp", lambda a, b: (a * a + b * b) ** 0.5)
    engine["base"] = 3
    result = engine.calc_columns(text, data)
    assert isinstance(result, np.ndarray) and result.dtype == np.float64
    expected = loop(engine, text, data)
    assert np.array_equal(result, expected)


def test_columns_are_read_in_place_and_out_may_be_one_of_them(data):
    engine = exprengine.Engine()
    price = data["price"].copy()
    expected = price * 2 + data["qty"]
    out = engine.calc_columns("price * 2 + qty", {"price": price, "qty": data["qty"]}, out=price)
    assert out is price
    assert np.array_equal(price, expected)
    # Any buffer of float64: a read-only array, the standard library's array.
    readonly = np.arange(5.0)
    readonly.flags.writeable = False
    assert engine.calc_columns("x + 1", {"x": readonly}).tolist() == [1, 2, 3, 4, 5]
    assert engine.calc_columns("x * x", {"x": array.array("d", [1.5, -2])}).tolist() == [2.25, 4]
    # The text parsed last, and no rows at all.
    engine.parse("x - 1")
    assert engine.calc_columns({"x": np.array([3.0])}).tolist() == [2.0]
    assert engine.calc_columns({"x": np.empty(0)}).size == 0
    # No columns: the rows come from out.
    assert engine.calc_columns("7", {}, out=np.zeros(3)).tolist() == [7, 7, 7]


@pytest.mark.parametrize("text", ["x * 10", "x * 10 + y", "y > 1 ? x : -x"])
def test_out_over_a_column_leaves_the_variable_as_the_loop_does(text):
    x = np.array([1.0, 2.0, 3.0])
    y = np.array([2.0, 1.0, 0.5])
    engine = exprengine.Engine()
    expected = loop(exprengine.Engine(), text, {"x": x.copy(), "y": y})
    out = engine.calc_columns(text, {"x": x, "y": y}, out=x)
    assert out is x
    assert x.tolist() == expected.tolist()
    assert engine["x"] == 3.0  # the last row read x before writing over it


MISSING = [
    # text, the rows given NaN, the first one's error: message, position, length
    ("a * b", [1, 3, 4], ("Missing value in column \"a\"", None, None)),
    ("b / a", [1, 3, 4], ("Missing value in column \"a\"", None, None)),
    ("10 / c", [2, 4], ("Division by zero", 3, 1)),
    ("c * 2", [], None),
]


@pytest.mark.parametrize("text, rows, first", MISSING)
def test_missing_values_raise_or_propagate(text, rows, first):
    nan = float("nan")
    columns = {
        "a": np.array([1.0, nan, 2.0, nan, 5.0]),
        "b": np.array([1.0, 2.0, 3.0, 4.0, nan]),
        "c": np.array([1.0, 2.0, 0.0, 4.0, 0.0]),
    }
    engine = exprengine.Engine()
    got = engine.calc_columns(text, columns, missing="propagate")
    # Row by row, a NaN read or an error gives NaN.
    check = exprengine.Engine()
    check.parse(text)
    for i in range(5):
        for name, values in columns.items():
            check.set(name, float(values[i]))
        missing = any(np.isnan(columns[n][i]) for n in columns if n in text)
        if missing:
            assert np.isnan(got[i]), i
            continue
        try:
            assert got[i] == float(check.calc()), i
        except exprengine.Error:
            assert np.isnan(got[i]), i
    assert [i for i in range(5) if np.isnan(got[i])] == rows
    report = engine.missing
    assert report.rows == len(rows)
    if first is None:
        assert (report.first_row, report.error) == (None, None)
    else:
        assert report.first_row == rows[0]
        error = report.error
        assert isinstance(error, exprengine.Error)
        assert (error.message, error.position, error.length, error.row) == (*first, rows[0])
    if rows:
        with pytest.raises(exprengine.Error) as raised:
            engine.calc_columns(text, columns, missing="raise")
        assert raised.value.row == rows[0]
    with pytest.raises(ValueError, match="raise"):
        engine.calc_columns(text, columns, missing="skip")


def test_an_error_names_its_row_and_keeps_the_rows_before(data):
    engine = exprengine.Engine()
    qty = np.array([1.0, 2.0, 4.0, 0.0, 5.0])
    out = np.full(5, -1.0)
    with pytest.raises(exprengine.Error) as raised:
        engine.calc_columns("名 / qty", {"名": np.ones(5), "qty": qty}, out=out)
    error = raised.value
    assert (error.message, error.row, error.position, error.length) == ("Division by zero", 3, 2, 1)
    assert out[:3].tolist() == [1.0, 0.5, 0.25]


BAD_COLUMNS = [
    # columns, out, exception, words of its message
    ({"x": np.arange(3)}, None, TypeError, "float64"),
    ({"x": np.arange(3, dtype="float32")}, None, TypeError, "float64"),
    ({"x": [1.0, 2.0]}, None, TypeError, "buffer of float64"),
    ({"x": np.arange(6.0)[::2]}, None, TypeError, "contiguous"),
    ({"x": np.zeros(3), "qty": np.arange(3)}, None, TypeError, "^column 'qty' must hold float64"),
    ({"x": np.zeros((2, 2))}, None, TypeError, "^column 'x' must be one-dimensional"),
    ({"x": np.zeros(3)}, np.zeros(6)[::2], TypeError, "^out must be contiguous"),
    ({"x": np.zeros((2, 2))}, None, TypeError, "one-dimensional"),
    ({"x": np.zeros(3), "y": np.zeros(4)}, None, ValueError, "'y' has 4 rows"),
    ({"": np.zeros(3), "x": np.zeros(2)}, None, ValueError, "'x' has 2 rows, column '' has 3"),
    ({"x": np.zeros(3)}, np.zeros(2), ValueError, "out has 2 rows"),
    ({"x": np.zeros(3)}, np.zeros(3, dtype="int64"), TypeError, "out must hold float64 values, not int64: pass a float64 array"),
    ({"x": np.zeros(3)}, b"\0" * 24, TypeError, "writable"),
    ({}, None, ValueError, "know the rows"),
    ({1: np.zeros(3)}, None, TypeError, "names must be str"),
    ({"😀": np.zeros(3)}, None, exprengine.Error, "code page 936"),
    ({"a\udc80": np.zeros(3)}, None, TypeError, "column name 'a\\\\udc80' holds a lone surrogate"),
]


@pytest.mark.parametrize("columns, out, exception, words", BAD_COLUMNS)
def test_bad_columns_raise_clearly(columns, out, exception, words):
    engine = exprengine.Engine()
    with pytest.raises(exception, match=words):
        engine.calc_columns("x + 1", columns, out=out)


def test_the_report_of_missing_rows_is_that_of_the_last_call():
    engine = exprengine.Engine()
    columns = {"x": np.array([1.0, np.nan, 3.0])}
    engine.calc_columns("x * 2", columns, missing="propagate")
    assert (engine.missing.rows, engine.missing.first_row) == (1, 1)
    for _ in range(2):
        engine.calc_columns("x * 2", {"x": np.ones(3)}, missing="propagate")
        assert engine.missing == (0, None, None)
        assert type(engine.missing) is exprengine.Missing
    engine.calc_columns("x * 2", columns, missing="propagate")
    assert engine.missing.rows == 1


def test_a_python_function_error_stops_the_columns_at_its_row():
    engine = exprengine.Engine()

    def check(x):
        if x > 2:
            raise ValueError(f"too big: {x}")
        return x

    engine.function("check", check)
    with pytest.raises(exprengine.Error) as raised:
        engine.calc_columns("check(x) * 2", {"x": np.arange(5.0)})
    error = raised.value
    assert error.message == 'Function "check" raised ValueError: too big: 3.0'
    assert (error.row, error.position, error.length) == (3, 0, 5)


@pytest.mark.parametrize(
    "text, place",
    [
        ("price * qtty", (8, 4)),  # a mistyped column
        ("price ** 2", (7, 1)),  # no power operator: the second "*" lacks its operand
        ("price > 1 & qty < 3", (10, 1)),  # "&" is skipped: the word is "and"
        ("price; qty", (7, 3)),  # ";" ends the text
        ("nosuchfn(price)", (0, 8)),  # no such function: an empty value
        ("total := price * qty, total", None),
        ("PRICE * Qty", None),
    ],
)
def test_strict_names_refuse_a_text_before_any_row(text, place):
    columns = {"price": np.array([2.0, 3.0]), "qty": np.array([10.0, 20.0])}
    engine = exprengine.Engine()
    out = np.full(2, -1.0)
    if place is None:
        assert engine.calc_columns(text, columns, out=out).tolist() == [20, 60]
        assert exprengine.eval(text, price=2.0, qty=10.0) == 20
        return
    with pytest.raises(exprengine.Error) as caught:
        engine.calc_columns(text, columns, out=out)
    assert (caught.value.position, caught.value.length) == place
    assert out.tolist() == [-1, -1], "no row is written"
    with pytest.raises(exprengine.Error) as caught:
        exprengine.eval(text, price=2.0, qty=10.0)
    assert (caught.value.position, caught.value.length) == place
    # strict=False: the text as the engine reads any text.
    lenient = engine.calc_columns(text, columns, out=out, strict=False)
    assert lenient[1] != -1
    value = exprengine.eval(text, strict=False, price=3.0, qty=20.0)
    assert (0.0 if value is None else value) == lenient[1]  # an empty value is 0 in a column
