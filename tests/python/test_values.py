"""Values in and out of the engine, and its errors, through every path."""

import datetime
import unicodedata

import numpy as np
import pandas as pd
import pytest

import exprengine
from paths import evaluate

VALUES = [
    # text, variables, expected value (its Python type is checked too)
    ("x * 2", {"x": 21}, 42),
    ("x * 2", {"x": 21.0}, 42.0),
    ("x + 1", {"x": 2147483647}, 2147483648),
    ("x - 1", {"x": -(2**63) + 1}, -(2**63)),
    ("x / 4", {"x": 1}, 0.25),
    ("7 div 2, 7 mod -2", {}, 1),
    ("1 < 2", {}, 1),
    ("flag + 1", {"flag": True}, 2),
    ("flag", {"flag": False}, 0),
    ("flag * 3", {"flag": np.True_}, 3),
    ("n * 2", {"n": np.int64(2**40)}, 2**41),
    ("f", {"f": np.float32(1.5)}, 1.5),
    ("unknown + 1", {}, 1),
    ("unknown", {}, None),
    ("n", {"n": None}, None),
    ("n + 1", {"n": None}, None),
    ("isnull n", {"n": pd.NaT}, 1),
    ("price * qty * (1 - disc)", {"price": 2.5, "qty": 4.0, "disc": 0.1}, 9.0),
    ("a > b ? a : b", {"a": 3.5, "b": -1.0}, 3.5),
    ("s || '!'", {"s": "héllo"}, "héllo!"),
    ("名称 || '：' || 单价", {"名称": "苹果", "单价": 2.5}, "苹果：2.5"),
    ("upper(s)", {"s": "abc"}, "ABC"),
    ("sqrt(x)", {"x": 2.25}, 1.5),
    ("d + 1", {"d": datetime.datetime(2024, 2, 28, 12, 30)}, datetime.datetime(2024, 2, 29, 12, 30)),
    ("d", {"d": datetime.date(1899, 12, 30)}, datetime.datetime(1899, 12, 30)),
    ("d", {"d": datetime.datetime(1899, 12, 29, 6, 0)}, datetime.datetime(1899, 12, 29, 6, 0)),
    ("d", {"d": datetime.datetime(1, 1, 1, 0, 0, 1)}, datetime.datetime(1, 1, 1, 0, 0, 1)),
    ("d - 1", {"d": datetime.datetime(9999, 12, 31, 23, 59, 59)}, datetime.datetime(9999, 12, 30, 23, 59, 59)),
    # Both ends of the calendar: the last microsecond of 9999 is 2958466.0 as
    # a double, and late times of day before day 0 stay in their own day.
    ("d", {"d": datetime.datetime.max}, datetime.datetime.max),
    ("d", {"d": datetime.datetime.min}, datetime.datetime.min),
    ("d", {"d": datetime.datetime(9999, 12, 31, 23, 59, 59, 999000)}, datetime.datetime(9999, 12, 31, 23, 59, 59, 999000)),
    ("d", {"d": datetime.datetime(1, 1, 1, 23, 59, 59, 999000)}, datetime.datetime(1, 1, 1, 23, 59, 59, 999000)),
    ("d", {"d": datetime.datetime(1899, 12, 29, 23, 59, 59, 999999)}, datetime.datetime(1899, 12, 29, 23, 59, 59, 999999)),
    ("d - 1", {"d": datetime.datetime(1, 1, 2, 23, 59, 59)}, datetime.datetime(1, 1, 1, 23, 59, 59)),
    ("d2 - d1", {"d1": datetime.datetime(2024, 1, 1), "d2": datetime.datetime(2024, 1, 2, 6)}, 1.25),
    ("l", {"l": [1, 2.5, "文字", None, [True, []]]}, [1, 2.5, "文字", None, [1, []]]),
    ("t", {"t": (1, 2)}, [1, 2]),
    ("x := 5, x * x", {}, 25),
]


@pytest.mark.parametrize("text, variables, expected", VALUES)
def test_values(text, variables, expected):
    value = evaluate(text, **variables)
    assert value == expected
    assert type(value) is type(expected)


ERRORS = [
    # text, variables, message, position and length of the part that raised it
    ("1 + 2 / (x - 1)", {"x": 1.0}, "Division by zero", 6, 1),
    ("1 + s", {"s": "abc"}, "Could not convert variant of type (String) into type (Double)", 2, 1),
    ("'一二' + (a \\ 0)", {"a": 3}, "Division by zero", 10, 1),
    ("x * 2", {"x": 2**62}, "Arithmetic overflow", 2, 1),
    ("l + 1", {"l": [1]}, "Invalid variant operation", 2, 1),
    ("sqrt(x)", {"x": -1.0}, "Invalid floating point operation", 0, 4),
    ("pow(1, 2, 3)", {}, 'Function "pow" takes 2 arguments, not 3', 0, 3),
]


@pytest.mark.parametrize("text, variables, message, position, length", ERRORS)
def test_errors(text, variables, message, position, length):
    with pytest.raises(exprengine.Error) as raised:
        evaluate(text, **variables)
    error = raised.value
    assert error.message == message
    assert (error.position, error.length, error.row, error.text) == (position, length, None, text)
    # str() holds the message, the place and the text with a caret under the place.
    assert str(error).split("\n") == [f"{message} at character {position}:", "  " + text, "  " + caret_under(text, position, length)]


def columns(text):
    """Columns a terminal gives the text: two for East Asian wide characters."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def caret_under(text, position, length):
    return " " * columns(text[:position]) + "^" * max(1, columns(text[position : position + length]))


BAD_VALUES = [
    # value, exception, words of its message
    ({"a": 1}, TypeError, "dict"),
    (b"bytes", TypeError, "bytes"),
    (2**64, ValueError, "64 bits"),
    (np.uint64(2**64 - 1), ValueError, "64 bits"),
    (np.datetime64("2024-01-01"), TypeError, "datetime64"),
    (datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc), ValueError, "time zone"),
    ("😀", exprengine.Error, "U\\+1F600"),
]


@pytest.mark.parametrize("value, exception, words", BAD_VALUES)
def test_values_the_engine_cannot_hold(value, exception, words):
    engine = exprengine.Engine()
    engine.set("x", 1)
    with pytest.raises(exception, match=words):
        engine.set("x", value)
    assert engine.get("x") == 1


def test_a_list_holding_itself_raises_instead_of_overflowing_the_stack():
    nested = []
    nested.append(nested)
    with pytest.raises(RecursionError):
        exprengine.eval("x", x=nested)


def test_the_last_microsecond_of_year_one_stays_in_its_day():
    # Near the year 1 a double of days holds some 10 microseconds: the
    # value comes back as the nearest time it holds, on the same day.
    engine = exprengine.Engine()
    engine["d"] = datetime.datetime(1, 1, 1, 23, 59, 59, 999999)
    back = engine["d"]
    assert back.date() == datetime.date(1, 1, 1)
    assert datetime.timedelta(0) <= datetime.datetime(1, 1, 1, 23, 59, 59, 999999) - back < datetime.timedelta(microseconds=20)


def test_dates_outside_python_years_raise():
    engine = exprengine.Engine()
    # 9999-12-31 + 1 is 2958466.0, which reads as the last microsecond of 9999.
    for value, text in [(datetime.datetime(9999, 12, 31), "d + 1.001"), (datetime.datetime.max, "d + 0.001"), (datetime.datetime(1, 1, 1), "d - 1")]:
        engine.set("d", value)
        engine.parse(text)
        with pytest.raises(ValueError, match="years 1 to 9999"):
            engine.calc()


def test_variables_live_across_texts_and_ignore_case_and_blanks():
    engine = exprengine.Engine()
    engine["Abc"] = 5
    engine.parse("abc := abc + 1")
    assert [engine.calc() for _ in range(3)] == [6, 7, 8]
    engine.parse("ABC * 2")
    assert engine.calc() == 16
    assert (engine.get(" abc "), engine["aBc"], engine.get("nothing")) == (8, 8, None)
    assert engine.get("pi") == pytest.approx(3.141592653589793)


def test_text_round_trips_as_utf8():
    engine = exprengine.Engine()
    text = "总价 := 单价 * 数量 // 注释"
    assert engine.parse(text) > 0
    assert engine.text == text
    with pytest.raises(exprengine.Error, match="U\\+1F600"):
        engine.parse("'😀'")


def test_merge_folds_constants_and_keeps_the_value():
    engine = exprengine.Engine()
    engine.parse("(2 + 3 * 4) * x")
    assert engine.merge() > 0
    engine["x"] = 2
    assert engine.calc() == 28


def test_diagnose_places_findings_in_characters():
    engine = exprengine.Engine()
    text = "名称 +* 2 未知"
    engine.parse(text)
    findings = engine.diagnose()
    assert [(f.kind, text[f.position : f.position + f.length]) for f in findings] == [
        ("dkUnknownName", "名称"),
        ("dkMissingOperand", "*"),
        ("dkMissingOperator", "未知"),
    ]
    assert all(isinstance(f.message, str) and f.message for f in findings)


def test_diagnose_places_many_findings_in_a_long_text():
    # Each finding's place is counted once through the text, not from its
    # start for every finding: 100,000 unclosed brackets take a moment.
    count = 100000
    text = "名(" * count + "未知"
    engine = exprengine.Engine()
    engine.parse(text)
    findings = engine.diagnose()
    brackets = [f for f in findings if f.kind == "dkUnmatchedBracket"]
    assert len(brackets) == count
    assert all(text[f.position : f.position + f.length] == "(" for f in brackets)
    assert sorted(f.position for f in brackets) == list(range(1, 2 * count, 2))
    unknown = [f for f in findings if f.kind == "dkUnknownName"]
    assert [text[f.position : f.position + f.length] for f in unknown] == ["未知"]


def test_error_position_counts_characters_of_the_text():
    text = "'一二三' || 名 + (1 / 零)"
    with pytest.raises(exprengine.Error) as raised:
        exprengine.eval(text, 名="x", 零=0)
    error = raised.value
    assert text[error.position : error.position + error.length] == "/"
