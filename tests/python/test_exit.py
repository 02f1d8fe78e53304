"""The interpreter exits cleanly while daemon threads are inside the engine."""

import os
import subprocess
import sys

import pytest

# Each program starts a daemon thread that keeps the engine busy and lets the
# main thread end while it runs; the thread is then inside the engine as the
# interpreter exits: computing without the GIL, calling a Python function
# from a row, or waiting for an engine that another thread holds.
PROGRAMS = {
    "computing": """
def work():
    engine = exprengine.Engine()
    while True:
        engine.calc_columns("x * 2 + sqrt(x)", {"x": x})
start(work)
""",
    "calling": """
def work():
    engine = exprengine.Engine()
    engine.function("twice", lambda v: v * 2)
    while True:
        engine.calc_columns("twice(x) + 1", {"x": x[:20000]})
start(work)
""",
    "waiting": """
shared = exprengine.Engine()
def work():
    while True:
        shared.calc_columns("x * 2 + sqrt(x)", {"x": x})
start(work)
start(work)
""",
}

PRELUDE = """
import threading, time
import numpy as np
import exprengine
x = np.random.default_rng(1).uniform(0, 1, 2_000_000)
def start(work):
    threading.Thread(target=work, daemon=True).start()
"""


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_exit_with_a_daemon_thread_inside_the_engine(name):
    program = PRELUDE + PROGRAMS[name] + "time.sleep(0.2)\nprint('exiting', flush=True)\n"
    for run in range(10):
        done = subprocess.run(
            [sys.executable, "-c", program], capture_output=True, text=True, env=os.environ.copy(), timeout=120
        )
        assert (done.returncode, done.stdout, done.stderr) == (0, "exiting\n", ""), f"run {run}"


def test_exit_while_a_dask_cluster_in_this_process_runs_tasks():
    pytest.importorskip("dask.distributed")
    program = """
import time
import numpy as np
import pandas as pd
import dask.dataframe as dd
from dask.distributed import Client, LocalCluster
import exprengine

def busy(part):
    engine = exprengine.Engine()
    for _ in range(50):
        engine.calc_columns("x * 2 + sqrt(x)", {"x": part["x"].to_numpy()})
    return part

client = Client(LocalCluster(n_workers=1, threads_per_worker=2, processes=False, dashboard_address=None))
frame = dd.from_pandas(pd.DataFrame({"x": np.random.default_rng(1).uniform(0, 1, 4_000_000)}), npartitions=8)
running = client.compute(frame.map_partitions(busy))
time.sleep(1.0)
print("exiting", flush=True)
"""
    for run in range(10):
        done = subprocess.run(
            [sys.executable, "-c", program], capture_output=True, text=True, env=os.environ.copy(), timeout=120
        )
        assert (done.returncode, done.stdout) == (0, "exiting\n"), f"run {run}: {done.stderr[-2000:]}"
