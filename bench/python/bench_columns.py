#!/usr/bin/python3
"""exprengine's calc_columns against NumPy and numexpr, and on Dask.

Usage (the module built, its folder on PYTHONPATH):

    PYTHONPATH=build/perf/python /usr/bin/python3 bench/python/bench_columns.py
        [--repeats N] [--callgrind] [--json] [--dask [--dask-rows N] [--dask-partitions P]]

1,000,000 rows of float64 (price in [1, 200), so that F2 takes each arm for
about half the rows, in no order), two formulas:
  F1  price * qty * (1 - disc)
  F2  price > 100 ? price * 0.9 : price + sqrt(qty)
and for each:
  calc_columns        engine.calc_columns(text, columns): parses, allocates the result
  calc_columns out=   the text parsed once, the result written into one array
  numpy               the formula in NumPy operators (np.where for F2)
  numpy out=          the same with every result and temporary array made once
  numexpr             numexpr.evaluate(text) with numexpr.set_num_threads(1)
  numexpr out=        the same into one array made once
The out= cases allocate nothing while timed, so that page faults of fresh
arrays do not decide. Each figure is the median over the repeats of one run,
the cases interleaved in a new random order each repeat; times are the CPU
time of the calling thread (wall-clock time beside them). --callgrind adds
instructions per row: each case runs once and three times in a child under
valgrind's callgrind, and the difference over two passes of 1,000,000 rows is
one pass without start-up and imports. --json prints the figures as JSON
instead of tables (bench/columns.py reads them).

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
import json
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
FORMULAS = {
    "F1": "price * qty * (1 - disc)",
    "F2": "price > 100 ? price * 0.9 : price + sqrt(qty)",
}
NUMEXPR_TEXTS = {
    "F1": "price * qty * (1 - disc)",
    "F2": "where(price > 100, price * 0.9, price + sqrt(qty))",
}
KINDS = ("calc_columns", "calc_columns out=", "numpy", "numpy out=", "numexpr", "numexpr out=")
HERE = Path(__file__).resolve()


def make_columns(rows=ROWS):
    rng = np.random.default_rng(16)
    return {
        "price": rng.uniform(1, 200, rows),
        "qty": rng.integers(1, 50, rows).astype("float64"),
        "disc": rng.uniform(0, 0.3, rows),
    }


def numpy_f1(price, qty, disc):
    return price * qty * (1 - disc)


def numpy_f2(price, qty, _disc):
    return np.where(price > 100, price * 0.9, price + np.sqrt(qty))


def numpy_f1_into(price, qty, disc, out, temps):
    np.subtract(1, disc, out=temps[0])
    np.multiply(price, qty, out=out)
    return np.multiply(out, temps[0], out=out)


def numpy_f2_into(price, qty, _disc, out, temps):
    mask = np.greater(price, 100, out=temps[1])
    np.sqrt(qty, out=out)
    np.add(price, out, out=out)
    np.multiply(price, 0.9, out=temps[0])
    np.copyto(out, temps[0], where=mask)
    return out


def make_cases(columns):
    """The cases, by name ("F1 numpy", ...), each a callable giving its result."""
    numexpr.set_num_threads(1)
    price, qty, disc = columns["price"], columns["qty"], columns["disc"]
    rows = len(price)
    plain = {"F1": numpy_f1, "F2": numpy_f2}
    into = {"F1": numpy_f1_into, "F2": numpy_f2_into}
    cases = {}
    for key, text in FORMULAS.items():
        engine = exprengine.Engine()
        parsed = exprengine.Engine()
        parsed.parse(text)
        outs = [np.empty(rows) for _ in range(3)]
        temps = [np.empty(rows), np.empty(rows, dtype=bool)]
        ne_text = NUMEXPR_TEXTS[key]
        cases[f"{key} calc_columns"] = (
            lambda e=engine, t=text: e.calc_columns(t, columns))
        cases[f"{key} calc_columns out="] = (
            lambda p=parsed, o=outs[0]: p.calc_columns(columns, out=o))
        cases[f"{key} numpy"] = lambda f=plain[key]: f(price, qty, disc)
        cases[f"{key} numpy out="] = (
            lambda f=into[key], o=outs[1], t=temps: f(price, qty, disc, o, t))
        cases[f"{key} numexpr"] = (
            lambda t=ne_text: numexpr.evaluate(t, local_dict=columns))
        cases[f"{key} numexpr out="] = (
            lambda t=ne_text, o=outs[2]: numexpr.evaluate(t, local_dict=columns, out=o))
    return cases


def check_agreement(cases):
    results = {name: run() for name, run in cases.items()}
    for key in FORMULAS:
        first = results[f"{key} numpy"]
        for kind in KINDS:
            if not np.array_equal(results[f"{key} {kind}"], first):
                sys.exit(f"{key} {kind} differs from numpy")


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


# The targets: calc_columns into an array made once against each peer's two forms.
TARGETS = (("numpy", 0.6), ("numexpr", 0.5))


def print_tables(cpu, wall, counts, repeats, versions):
    print(f"{ROWS} rows, median of {repeats} (numpy {versions['numpy']}, numexpr "
          f"{versions['numexpr']}, Python {versions['python']}, one thread):\n")
    print("| formula | case | CPU ms | wall ms | instructions per row |")
    print("|---|---|---|---|---|")
    for name in cpu:
        key, kind = name.split(" ", 1)
        count = f"{counts[name]:.1f}" if name in counts else ""
        print(f"| {key} | {kind} | {cpu[name]:.2f} | {wall[name]:.2f} | {count} |")
    print("\n| formula | ratio | by CPU time | by instructions | target | met |")
    print("|---|---|---|---|---|---|")
    for key in FORMULAS:
        ours = f"{key} calc_columns out="
        for peer, target in TARGETS:
            for form in (peer, f"{peer} out="):
                theirs = f"{key} {form}"
                ratio = cpu[ours] / cpu[theirs]
                by_count = f"{counts[ours] / counts[theirs]:.2f}" if counts else ""
                met = "yes" if ratio <= target else "no"
                print(f"| {key} | calc_columns out= / {form} | {ratio:.2f} | {by_count} "
                      f"| ≤ {target:g} | {met} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=21)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--json", action="store_true")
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
    versions = {"numpy": np.__version__, "numexpr": numexpr.__version__,
                "python": sys.version.split()[0]}
    if args.json:
        print(json.dumps({"rows": ROWS, "repeats": args.repeats, "versions": versions,
                          "cpu_ms": cpu, "wall_ms": wall, "instructions_per_row": counts}))
    else:
        print_tables(cpu, wall, counts, args.repeats, versions)
    if args.dask:
        dask_figures(args.dask_rows, args.dask_partitions, max(3, args.repeats // 4))


if __name__ == "__main__":
    main()
