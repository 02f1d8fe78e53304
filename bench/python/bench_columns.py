#!/usr/bin/python3
"""exprengine's calc_columns against NumPy and numexpr, and on Dask.

Usage (the module built, its folder on PYTHONPATH):

    PYTHONPATH=build/perf/python /usr/bin/python3 bench/python/bench_columns.py
        [--repeats N] [--callgrind] [--dask [--dask-rows N] [--dask-partitions P]]

1,000,000 rows of price * qty * (1 - disc), float64:
  calc_columns        engine.calc_columns(text, columns): parses, allocates the result
  calc_columns out=   the text parsed once, the result written into one array
  numpy               price * qty * (1 - disc)
  numexpr             numexpr.evaluate(text) with numexpr.set_num_threads(1)
Each figure is the median over the repeats of one run, the cases interleaved
in a new random order each repeat; times are the CPU time of the calling
thread (wall-clock time beside them). --callgrind adds instructions per row:
each case runs once and three times in a child under valgrind's callgrind,
and the difference over two passes of 1,000,000 rows is one pass without
start-up and imports.

--dask: the Dask example (examples/python/dask_columns.py, by default its
3,000,000 rows in 8 partitions, --dask-rows and --dask-partitions change
them; a LocalCluster of two worker processes) against the same work in this
one process (each partition's column made as the example makes it, one after
the other, and kept as the workers keep theirs): the median seconds of each, and the ratio of the time one worker
spends per row to the time of this process per row, by the wall clock and by
CPU time (the worker processes' own, so that time spent waiting for a core
on a busy machine does not count).
"""

import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

import numexpr
import numpy as np

import exprengine

ROWS = 1_000_000
TEXT = "price * qty * (1 - disc)"
HERE = Path(__file__).resolve()


def make_columns(rows=ROWS):
    rng = np.random.default_rng(16)
    return {
        "price": rng.uniform(1, 100, rows),
        "qty": rng.integers(1, 50, rows).astype("float64"),
        "disc": rng.uniform(0, 0.3, rows),
    }


def make_cases(columns):
    numexpr.set_num_threads(1)
    price, qty, disc = columns["price"], columns["qty"], columns["disc"]
    engine = exprengine.Engine()
    parsed = exprengine.Engine()
    parsed.parse(TEXT)
    out = np.empty(len(price))
    return {
        "calc_columns": lambda: engine.calc_columns(TEXT, columns),
        "calc_columns out=": lambda: parsed.calc_columns(columns, out=out),
        "numpy": lambda: price * qty * (1 - disc),
        "numexpr": lambda: numexpr.evaluate(TEXT, local_dict=columns),
    }


def check_agreement(cases):
    results = {name: run() for name, run in cases.items()}
    first = results["numpy"]
    for name, result in results.items():
        if not np.array_equal(result, first):
            sys.exit(f"{name} differs from numpy")


def time_cases(cases, repeats):
    cpu = {name: [] for name in cases}
    wall = {name: [] for name in cases}
    order = list(cases)
    for _ in range(repeats):
        random.shuffle(order)
        for name in order:
            run = cases[name]
            started_cpu, started_wall = time.thread_time_ns(), time.perf_counter_ns()
            run()
            cpu[name].append(time.thread_time_ns() - started_cpu)
            wall[name].append(time.perf_counter_ns() - started_wall)
    return ({n: statistics.median(v) / 1e6 for n, v in cpu.items()},
            {n: statistics.median(v) / 1e6 for n, v in wall.items()})


def instructions(case, passes):
    env = dict(os.environ, PYTHONHASHSEED="0")
    done = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", sys.executable,
         str(HERE), "--child", case, "--passes", str(passes)],
        capture_output=True, text=True, env=env, check=True)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def child(case, passes):
    run = make_cases(make_columns())[case]
    for _ in range(passes):
        run()


def dask_figures(rows, partitions, repeats):
    sys.path.insert(0, str(HERE.parents[2] / "examples" / "python"))
    import dask_columns
    from dask.distributed import Client, LocalCluster, wait

    sizes = [rows // partitions + (i < rows % partitions) for i in range(partitions)]
    parts = [dask_columns.make_partition(i, size) for i, size in enumerate(sizes)]
    local_wall, local_cpu = [], []
    for _ in range(repeats):
        # The columns are kept, as the workers keep theirs, so that memory
        # freed by one partition is not handed to the next.
        started_wall, started_cpu = time.perf_counter(), time.process_time()
        kept = [dask_columns.formula_column(part, dask_columns.FORMULA) for part in parts]
        local_wall.append(time.perf_counter() - started_wall)
        local_cpu.append(time.process_time() - started_cpu)
        del kept
    del parts
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        workers = len(client.scheduler_info()["workers"])
        frame = dask_columns.orders(rows, partitions).persist()
        wait(frame)
        cluster_wall, cluster_cpu = [], []
        for repeat in range(repeats):
            # As the example times it; the CPU time is that of the worker
            # processes, Dask's work in them included. Each repeat has keys
            # of its own, so that none finds the last one's results.
            before = client.run(time.process_time)
            started = time.perf_counter()
            total = frame.map_partitions(dask_columns.formula_column, dask_columns.FORMULA,
                                         meta=("total", "f8"),
                                         token=f"formula_column-{repeat}").persist()
            wait(total)
            cluster_wall.append(time.perf_counter() - started)
            after = client.run(time.process_time)
            cluster_cpu.append(sum(after[w] - before[w] for w in after))
            checked = frame.assign(total=total).map_partitions(dask_columns.count_mismatches,
                                                               meta=(None, "i8"))
            if int(checked.sum().compute()) or len(total) != rows:
                sys.exit("the Dask example differs from pandas")
            del total, checked
    medians = [statistics.median(v) for v in (local_wall, local_cpu, cluster_wall, cluster_cpu)]
    one_wall, one_cpu, dask_wall, dask_cpu = medians
    print(f"\nDask example, {rows} rows in {partitions} partitions, {workers} worker processes, "
          f"median of {repeats}:\n")
    print("| run | wall s | CPU s | per worker, million rows/s of wall / of CPU time |")
    print("|---|---|---|---|")
    print(f"| module in one process | {one_wall:.4f} | {one_cpu:.4f} "
          f"| {rows / one_wall / 1e6:.1f} / {rows / one_cpu / 1e6:.1f} |")
    print(f"| LocalCluster | {dask_wall:.4f} | {dask_cpu:.4f} (all workers) "
          f"| {rows / dask_wall / workers / 1e6:.1f} / {rows / dask_cpu / 1e6:.1f} |")
    print(f"\none process's throughput / one worker's: {dask_wall * workers / one_wall:.2f} by "
          f"wall-clock time, {dask_cpu / one_cpu:.2f} by CPU time (target <= 1.5)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=21)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--dask", action="store_true")
    parser.add_argument("--dask-rows", type=int, default=3_000_000)
    parser.add_argument("--dask-partitions", type=int, default=8)
    parser.add_argument("--child", help=argparse.SUPPRESS)
    parser.add_argument("--passes", type=int, default=1, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args.child, args.passes)
        return

    cases = make_cases(make_columns())
    check_agreement(cases)
    cpu, wall = time_cases(cases, args.repeats)
    counts = {}
    if args.callgrind:
        for name in cases:
            counts[name] = (instructions(name, 3) - instructions(name, 1)) / (2 * ROWS)
    print(f"{ROWS} rows of {TEXT}, median of {args.repeats} (numpy {np.__version__}, "
          f"numexpr {numexpr.__version__}, one thread):\n")
    print("| case | CPU ms | wall ms | instructions per row |")
    print("|---|---|---|---|")
    for name in cases:
        count = f"{counts[name]:.1f}" if name in counts else ""
        print(f"| {name} | {cpu[name]:.2f} | {wall[name]:.2f} | {count} |")
    print("\n| ratio | by CPU time | by instructions | target |")
    print("|---|---|---|---|")
    for peer, target in (("numpy", "<= 2"), ("numexpr", "<= 1.0")):
        for ours in ("calc_columns", "calc_columns out="):
            by_count = f"{counts[ours] / counts[peer]:.2f}" if counts else ""
            print(f"| {ours} / {peer} | {cpu[ours] / cpu[peer]:.2f} | {by_count} | {target} |")
    if args.dask:
        dask_figures(args.dask_rows, args.dask_partitions, max(3, args.repeats // 4))


if __name__ == "__main__":
    main()
