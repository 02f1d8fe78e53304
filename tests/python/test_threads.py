"""Threads: calc_columns runs without the GIL, so engines evaluate in parallel."""

import sys
import threading
import time

import numpy as np

import exprengine


def test_the_gil_is_free_while_columns_are_computed():
    # The worker's formula calls mark() on its first and last row only; in
    # between, the engine computes without Python. The main thread looks for
    # a moment where the worker is between those rows and not inside mark():
    # it can run then only if calc_columns let go of the GIL.
    rows = 200_000
    x = np.ones(rows)
    x[0], x[-1] = -1.0, -2.0
    between = [False]

    def mark(value):
        between[0] = value == -1.0
        return 0.0

    engine = exprengine.Engine()
    engine.function("mark", mark)
    stop = threading.Event()

    def work():
        while not stop.is_set():
            engine.calc_columns("x < 0 ? mark(x) : x * 2", {"x": x})

    worker = threading.Thread(target=work)
    worker.start()
    seen = False
    give_up = time.monotonic() + 120  # a bound on a broken build, not a measure
    try:
        while not seen and time.monotonic() < give_up:
            frame = sys._current_frames().get(worker.ident)
            seen = between[0] and frame is not None and frame.f_code is not mark.__code__
    finally:
        stop.set()
        worker.join()
    assert seen


def test_engines_on_threads_agree_with_one_thread():
    rng = np.random.default_rng(3)
    columns = {"price": rng.uniform(1, 100, 100_000), "qty": rng.uniform(0, 9, 100_000)}
    texts = ["price * qty", "sqrt(price) - qty", "qty > 4 ? price : -price", "price / (qty + 1)"]
    expected = [exprengine.Engine().calc_columns(text, columns) for text in texts]
    results = [[] for _ in texts]

    def work(i):
        engine = exprengine.Engine()  # this thread's own
        for _ in range(5):
            results[i].append(engine.calc_columns(texts[i], columns))

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(texts))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for i, runs in enumerate(results):
        assert len(runs) == 5 and all(np.array_equal(run, expected[i]) for run in runs)


def test_one_engine_shared_by_threads_takes_one_call_at_a_time():
    # Each call parses its own text and evaluates it under the engine's lock,
    # so no thread evaluates another thread's text.
    engine = exprengine.Engine()
    x = np.arange(50_000, dtype="float64")
    failures = []

    def work(k):
        for _ in range(20):
            result = engine.calc_columns(f"x * {k}", {"x": x})
            if not np.array_equal(result, x * k):
                failures.append(k)
            engine[f"v{k}"] = k
            engine.parse(f"v{k} + 1")
            engine.calc()

    threads = [threading.Thread(target=work, args=(k,)) for k in range(1, 5)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert [engine[f"v{k}"] for k in range(1, 5)] == [1, 2, 3, 4]
