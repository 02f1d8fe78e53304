"""Formulas and engines that travel: pickling, copying, Dask."""

import copy
import pickle
import threading

import numpy as np
import pandas as pd
import pytest

import exprengine


def discount(price, qty):
    return 0.1 if qty >= 3 else 0.0


def counted_double(x, calls=[]):  # noqa: B006 - the list counts calls across copies
    calls.append(x)
    return x * 2


def test_an_engine_pickles_and_copies_with_its_text_variables_and_functions():
    engine = exprengine.Engine()
    engine["rate"] = 0.25
    engine["名称"] = "苹果"
    engine.function("discount", discount)
    engine.function("double", counted_double, pure=True)
    engine.parse("total := price * (1 + rate) * (1 - discount(price, 3)), double(2)")
    engine["price"] = 10.0
    assert engine.calc() == 4
    for clone in [pickle.loads(pickle.dumps(engine)), copy.copy(engine), copy.deepcopy(engine)]:
        assert clone is not engine and clone.text == engine.text
        assert (clone["rate"], clone["名称"], clone["total"], clone["price"]) == (0.25, "苹果", 11.25, 10.0)
        clone["price"] = 20.0
        assert clone.calc() == 4 and clone["total"] == 22.5
        assert engine["total"] == 11.25  # the copy is an engine of its own
        # The pure flag travels: merge() computes double(21) once, there and then.
        calls = counted_double.__defaults__[0]
        clone.parse("double(21) + 1")
        calls.clear()
        clone.merge()
        assert calls == [21]


def test_an_engine_with_a_function_pickle_cannot_take_raises_on_pickling():
    engine = exprengine.Engine()
    engine.function("f", lambda: 1)
    with pytest.raises((pickle.PicklingError, AttributeError, TypeError)):
        pickle.dumps(engine)


def test_a_formula_is_called_on_frames_dicts_and_scalars_and_pickles():
    formula = exprengine.Formula("price * qty * (1 - discount(price, qty)) + fee", fee=1)
    formula.function("discount", discount)
    frame = pd.DataFrame({"price": [10, 20, 5], "qty": [1, 3, np.nan]}, index=[7, 8, 9])
    for f in [formula, pickle.loads(pickle.dumps(formula))]:
        result = f(frame)
        assert result.name == formula.text and list(result.index) == [7, 8, 9]
        assert result.tolist()[:2] == [11.0, 55.0] and np.isnan(result.tolist()[2])
        assert f({"price": np.array([2.0]), "qty": np.array([2.0])}).tolist() == [5.0]
        assert f(price=2, qty=2) == 5
        assert f["fee"] == 1
    assert repr(formula) == "Formula('price * qty * (1 - discount(price, qty)) + fee')"
    with pytest.raises(ValueError, match="missing must be one of"):
        exprengine.Formula("x", missing="skip")


def test_a_formula_evaluates_on_threads_each_with_an_engine_of_its_own():
    formula = exprengine.Formula("x * k + 1", k=2)
    frames = [pd.DataFrame({"x": np.arange(50_000.0) + i}) for i in range(4)]
    results = [None] * 4

    def work(i):
        for _ in range(5):
            results[i] = formula(frames[i])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(results[i].tolist() == (frames[i].x * 2 + 1).tolist() for i in range(4))
    # A change reaches every thread's engine.
    formula["k"] = 3
    assert formula(frames[0]).tolist() == (frames[0].x * 3 + 1).tolist()


dd = pytest.importorskip("dask.dataframe")


def orders_csvs(folder, parts=3, rows=40):
    rng = np.random.default_rng(5)
    paths = []
    for part in range(parts):
        frame = pd.DataFrame(
            {
                "region": rng.choice(["north", "south", "east"], rows),
                "price": rng.integers(1, 100, rows),
                "qty": rng.integers(1, 9, rows),
            }
        )
        path = folder / f"orders-{part}.csv"
        frame.to_csv(path, index=False)
        paths.append(path)
    return paths


def test_a_formula_over_a_dask_frame_from_csv_files(tmp_path):
    orders_csvs(tmp_path)
    frame = dd.read_csv(str(tmp_path / "orders-*.csv"))
    assert frame.npartitions == 3
    formula = exprengine.Formula("price * qty * (1 - rate)", rate=0.5)
    expected = pd.concat([pd.read_csv(p) for p in sorted(tmp_path.glob("*.csv"))])
    expected["total"] = expected.price * expected.qty * 0.5
    expected = expected.groupby("region").total.sum().sort_index()
    # As a column, through assign and through map_partitions, in worker processes.
    for totals in [frame.assign(total=formula), frame.assign(total=frame.map_partitions(formula, meta=(formula.text, "f8")))]:
        got = totals.groupby("region").total.sum().compute(scheduler="processes")
        assert got.sort_index().tolist() == expected.tolist()


def test_a_dask_error_names_the_partition_and_the_row_in_the_whole_frame(tmp_path):
    paths = orders_csvs(tmp_path)
    third = pd.read_csv(paths[2])
    third.loc[17, "qty"] = 0
    third.to_csv(paths[2], index=False)
    frame = dd.read_csv(str(tmp_path / "orders-*.csv"))
    formula = exprengine.Formula("price \\ qty")
    for scheduler in ["sync", "processes"]:
        with pytest.raises(exprengine.Error) as raised:
            frame.assign(total=formula).compute(scheduler=scheduler)
        error = raised.value
        assert (error.message, error.partition, error.partition_row, error.row, error.index) == ("Division by zero", 2, 17, 97, 17)
        assert str(error).startswith("Division by zero in row 97 (partition 2, row 17 in it) (index 17) at character 6:")
    # Called by map_partitions directly, a formula cannot count the rows
    # before its partition: the error names the partition and its row there.
    with pytest.raises(exprengine.Error) as raised:
        frame.map_partitions(formula, meta=(formula.text, "f8")).compute(scheduler="sync")
    error = raised.value
    assert (error.partition, error.partition_row, error.row) == (2, 17, None)
    assert str(error).startswith("Division by zero in partition 2, row 17 in it (index 17)")
