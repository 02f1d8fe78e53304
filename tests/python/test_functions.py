"""Python functions as engine functions."""

import gc
import weakref

import pytest

import exprengine


def returns_a_dict():
    return {}


def takes_any(*values):
    return len(values)


def takes_one_or_two(a, b=10):
    return a + b


class Uncallable:
    pass


class Unprintable(Exception):
    def __str__(self):
        raise ValueError("no text")


def raises_unprintable():
    raise Unprintable()


def raises_a_surrogate():
    raise ValueError("\udc80")


FUNCTION_CALLS = [
    # text, value or (exception, message)
    ("hypot(3, 4)", 5.0),
    ("any(), any(1, 'a', 3)", 3),
    ("one_or_two(1) + one_or_two(1, 2)", 14),
    ("名字('乙')", "甲乙"),
    ("hypot(3)", (exprengine.Error, 'Function "hypot" takes 2 arguments, not 1')),
    ("one_or_two(1, 2, 3)", (exprengine.Error, 'Function "one_or_two" takes 1 to 2 arguments, not 3')),
    ("boom()", (exprengine.Error, 'Function "boom" raised ZeroDivisionError: division by zero')),
    ("bad()", (exprengine.Error, 'Function "bad" returned a value the engine cannot hold: a value of type \'dict\'')),
    ("inf()", (exprengine.Error, "Floating point overflow")),
    ("hypot('a', 1)", (exprengine.Error, 'Function "hypot" raised TypeError')),
    ("outer()", (exprengine.Error, 'Function "outer" raised RuntimeError: the engine is evaluating')),
    ("unprintable()", (exprengine.Error, 'Function "unprintable" raised Unprintable: <str() of the exception raised ValueError>')),
    ("surrogate()", (exprengine.Error, 'Function "surrogate" raised ValueError: <str() of the exception raised UnicodeEncodeError>')),
]


@pytest.mark.parametrize("text, expected", FUNCTION_CALLS)
def test_python_functions(text, expected):
    engine = exprengine.Engine()
    engine.function("hypot", lambda a, b: (a * a + b * b) ** 0.5)
    engine.function("any", takes_any)
    engine.function("one_or_two", takes_one_or_two)
    engine.function("名字", lambda s: "甲" + s)
    engine.function("boom", lambda: 1 / 0)
    engine.function("bad", returns_a_dict)
    engine.function("inf", lambda: float("inf"))
    engine.function("outer", lambda: engine.parse("1"))
    engine.function("unprintable", raises_unprintable)
    engine.function("surrogate", raises_a_surrogate)
    engine.parse(text)
    if isinstance(expected, tuple):
        exception, message = expected
        for _ in range(2):  # the first run and the compiled one
            with pytest.raises(exception) as raised:
                engine.calc()
            assert str(raised.value).startswith(message)
    else:
        assert [engine.calc(), engine.calc()] == [expected, expected]
    assert engine.text == text  # a failed call changed nothing


def test_merge_computes_a_pure_call_with_constant_arguments_once():
    calls = []

    def counted(x):
        calls.append(x)
        return x * 2

    engine = exprengine.Engine()
    engine.function("pure_double", counted, pure=True)
    engine.function("double", counted)
    engine.parse("pure_double(21) + double(1) + pure_double(x)")
    engine["x"] = 3
    engine.merge()
    assert calls == [21]
    assert [engine.calc(), engine.calc()] == [50, 50]
    assert calls == [21, 1, 3, 1, 3]


def test_registration_errors():
    engine = exprengine.Engine()
    with pytest.raises(TypeError, match="callable"):
        engine.function("f", Uncallable())
    with pytest.raises(exprengine.Error):
        engine.function("div", lambda: 1)  # an operator word
    engine.function("len", len)  # a built-in callable without a readable signature
    engine.parse("len('abc')")
    assert engine.calc() == 3


def test_engines_in_cycles_are_collected_and_others_keep_their_functions():
    # Each function holds its engine (a default argument), which holds the
    # function: only the garbage collector can free the two, and only when it
    # sees the engine's reference. An engine that stays reachable keeps its
    # functions.
    kept = exprengine.Engine()
    kept.function("one", lambda: 1)
    cycles = []
    for _ in range(3):
        engine = exprengine.Engine()
        engine.function("own", lambda engine=engine: engine is not None)
        engine.parse("own() + 1")
        assert engine.calc() == 2
        cycles.append(weakref.ref(engine))
    del engine
    gc.collect()
    assert [ref() for ref in cycles] == [None, None, None]
    kept.parse("one() + 1")
    assert kept.calc() == 2
