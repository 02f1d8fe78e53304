"""str(exprengine.Error): the message, the row, the place, and the line of the text with a caret."""

import numpy as np
import pytest

import exprengine

LONG = "a" * 150

EXCERPTS = [
    # text evaluated, the lines of str(error) after the first
    ("1 + 2 / 0", ["  1 + 2 / 0", "  " + " " * 6 + "^"]),
    # Wide characters take two columns, so the caret stands under its character.
    ("'一二' || 名 + 1 / 0", ["  '一二' || 名 + 1 / 0", "  " + " " * 17 + "^"]),
    # The line of the place only, from a text of several lines.
    ("1 +\n  2 / 0\n+ 3", ["    2 / 0", "      ^"]),
    # A long line is cut to a window of 100 columns around the place, marked with "…".
    (LONG + " + 1 / 0", ["  …" + "a" * 28 + " + 1 / 0", "  " + " " * 34 + "^"]),
    ("1 / 0 + " + LONG, ["  1 / 0 + " + "a" * 92 + "…", "    ^"]),
    ("x := " + LONG + " + 1 / 0 + " + LONG, ["  …" + "a" * 28 + " + 1 / 0 + " + "a" * 61 + "…", "  " + " " * 34 + "^"]),
    # A call's place is its name: the caret spans it.
    ("sqrt(0 - 1)", ["  sqrt(0 - 1)", "  ^^^^"]),
]


@pytest.mark.parametrize("text, lines", EXCERPTS)
def test_error_text_shows_the_line_with_a_caret(text, lines):
    # Lenient: the long names are unknown on purpose, so that the error shown
    # is the division's, far along the line.
    with pytest.raises(exprengine.Error) as raised:
        exprengine.eval(text, strict=False, **{"名": "x"})
    error = raised.value
    first, *rest = str(error).split("\n")
    assert first == f"{error.message} at character {error.position}:"
    assert rest == lines
    assert max(len(line) for line in rest) <= 104


def test_error_text_names_the_row_of_columns():
    with pytest.raises(exprengine.Error) as raised:
        exprengine.Engine().calc_columns("名 / qty", {"名": np.ones(5), "qty": np.array([1.0, 2, 4, 0, 5])})
    assert str(raised.value) == "Division by zero in row 3 at character 2:\n  名 / qty\n     ^"


def test_error_text_without_a_place_is_the_message():
    with pytest.raises(exprengine.Error) as raised:
        exprengine.eval("'😀'")
    assert str(raised.value) == raised.value.message
    assert str(exprengine.Error("made by hand")) == "made by hand"
