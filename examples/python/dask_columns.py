#!/usr/bin/python3
"""A formula as a new column of a Dask DataFrame, computed partition by partition.

Each partition of the frame is a pandas DataFrame on some worker; the
formula is evaluated there over its columns with exprengine's calc_columns,
and the result is checked on the workers against pandas' own arithmetic.
Exits 1 when any row differs.

    dask_columns.py [--rows N] [--partitions P] [--formula TEXT] [--scheduler ADDRESS]

Without --scheduler it starts a LocalCluster of two worker processes; with
the address of a running scheduler ("tcp://host:8786") the same code runs on
that cluster, whose workers need exprengine installed.
"""

import argparse
import contextlib
import sys
import time

import dask.dataframe as dd
import numpy as np
import pandas as pd
from dask.distributed import Client, LocalCluster, wait

import exprengine

FORMULA = "price * qty * (1 - disc)"
SEED = 20261217


def make_partition(index, rows):
    """Rows of generated orders; the same for the same index on any machine."""
    rng = np.random.default_rng([SEED, index])
    return pd.DataFrame(
        {
            "price": rng.uniform(1, 100, rows),
            "qty": rng.integers(1, 50, rows).astype("float64"),
            "disc": rng.uniform(0, 0.3, rows),
        }
    )


def formula_column(part, formula):
    """The formula over one partition, as a Series beside it."""
    columns = {name: part[name].to_numpy(dtype="float64") for name in ("price", "qty", "disc")}
    values = exprengine.Engine().calc_columns(formula, columns)
    return pd.Series(values, index=part.index, name="total")


def count_mismatches(part):
    """Rows whose total differs from pandas' price * qty * (1 - disc)."""
    expected = part["price"] * part["qty"] * (1 - part["disc"])
    return pd.Series([int((part["total"].to_numpy() != expected.to_numpy()).sum())])


def orders(rows, partitions):
    """The frame, made on the workers, `rows` in all."""
    sizes = [rows // partitions + (i < rows % partitions) for i in range(partitions)]
    return dd.from_map(make_partition, range(partitions), sizes, meta=make_partition(0, 0))


def run(rows, partitions, formula=FORMULA):
    """Computes the column over the frame, checks it; returns (seconds, mismatches).

    The seconds are those of the column alone, the frame being in the
    workers' memory before it starts.
    """
    frame = orders(rows, partitions).persist()
    wait(frame)
    started = time.perf_counter()
    total = frame.map_partitions(formula_column, formula, meta=("total", "f8")).persist()
    wait(total)
    seconds = time.perf_counter() - started
    checked = frame.assign(total=total).map_partitions(count_mismatches, meta=(None, "i8"))
    mismatches = int(checked.sum().compute())
    if len(total) != rows:
        mismatches += abs(len(total) - rows)
    return seconds, mismatches


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=3_000_000)
    parser.add_argument("--partitions", type=int, default=8)
    parser.add_argument("--formula", default=FORMULA, help="the text evaluated (checked against " + FORMULA + ")")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    args = parser.parse_args()

    with contextlib.ExitStack() as stack:
        if args.scheduler:
            client = stack.enter_context(Client(args.scheduler))
        else:
            cluster = stack.enter_context(
                LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
            )
            client = stack.enter_context(Client(cluster))
        workers = len(client.scheduler_info()["workers"])
        seconds, mismatches = run(args.rows, args.partitions, args.formula)
    print(
        f"{args.rows} rows in {args.partitions} partitions on {workers} workers: "
        f"{seconds:.3f} s, {args.rows / seconds / workers / 1e6:.1f} million rows/s per worker"
    )
    if mismatches:
        print(f"{mismatches} rows differ from pandas", file=sys.stderr)
        return 1
    print("every row equals pandas' result")
    return 0


if __name__ == "__main__":
    sys.exit(main())
