"""One helper that evaluates a text through every path of the engine."""

import math

import numpy as np

import exprengine


def evaluate(text, **variables):
    """The value of `text` with `variables`, checked to be the same on every path.

    Paths: eval(); an engine's first calc() and its second (compiled) one;
    merge() then calc(); and, when every variable is a float and the value a
    number or an error, calc_columns over one-row columns (which gives the
    value as a float, and an error for row 0). An error must be the same
    error on every path; it is raised as exprengine.Error. The texts are read
    as the engine reads any text (strict=False), as calc() does.
    """
    outcomes = [_outcome(lambda: exprengine.eval(text, strict=False, **variables))]
    engine = _engine(text, variables)
    outcomes.append(_outcome(engine.calc))
    outcomes.append(_outcome(engine.calc))
    merged = _engine(text, variables)
    outcomes.append(_outcome(lambda: (merged.merge(), merged.calc())[1]))
    first = outcomes[0]
    for outcome in outcomes[1:]:
        assert _same(outcome, first), (text, outcomes)
    if all(type(v) is float for v in variables.values()) and (
        first[0] == "error" or type(first[1]) in (int, float)
    ):
        columns = {name: np.array([value]) for name, value in variables.items()}
        out = np.empty(1)
        column = _outcome(lambda: float(_engine(text, {}).calc_columns(columns, out=out, strict=False)[0]))
        if first[0] == "value":
            assert _same(column, ("value", float(first[1]))), (text, column, first)
        else:
            assert _same(column, first) and column[1].row == 0, (text, column, first)
    if first[0] == "error":
        raise first[1]
    return first[1]


def _engine(text, variables):
    engine = exprengine.Engine()
    for name, value in variables.items():
        engine.set(name, value)
    engine.parse(text)
    return engine


def _outcome(run):
    try:
        return ("value", run())
    except exprengine.Error as error:
        return ("error", error)


def _same(a, b):
    if a[0] != b[0]:
        return False
    if a[0] == "error":
        x, y = a[1], b[1]
        return (x.message, x.position, x.length) == (y.message, y.position, y.length)
    if type(a[1]) is not type(b[1]):
        return False
    if type(a[1]) is float and math.isnan(a[1]):
        return math.isnan(b[1])
    return a[1] == b[1]
