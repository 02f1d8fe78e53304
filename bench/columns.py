#!/usr/bin/env python3
"""Runs bench_columns and prints its table as Markdown.

Usage: bench/columns.py [path/to/bench_columns] [repetitions]

Times are medians over the repetitions of one run (CPU time, repetitions
interleaved in random order, as bench/ratios.py does); EXPR_BENCH_CLOCK=real
switches to wall-clock time. Beside them, instructions per row counted by
callgrind: each row is run once and twice under valgrind (--count), and the
difference divided by the 1,000,000 rows is the cost of one pass without the
set-up. Without valgrind that column stays empty.
"""
import json
import os
import shutil
import subprocess
import sys

ROWS = 1_000_000
NAMES = ["Columns/Ours", "Columns/MuParserBulk", "Columns/PlainLoop",
         "PerRow/OursHandles", "PerRow/OursSetVar", "PerRow/MuParser"]
CLOCK = "real_time" if os.environ.get("EXPR_BENCH_CLOCK") == "real" else "cpu_time"
ENV = dict(os.environ, OMP_NUM_THREADS="1")


def medians(binary, reps):
    out = subprocess.run(
        [binary, f"--benchmark_repetitions={reps}", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json", "--benchmark_min_time=0.2",
         "--benchmark_enable_random_interleaving=true"],
        check=True, capture_output=True, text=True, env=ENV).stdout
    rows = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        rows[b["run_name"]] = (b[CLOCK] * unit, b.get("allocs_per_row", 0.0))
    return rows


def instructions(binary, name, passes):
    out = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", binary, "--count",
         name, str(passes)], check=True, capture_output=True, text=True, env=ENV).stderr
    for line in out.splitlines():
        if "refs:" in line:
            return int(line.split("refs:")[1].strip().replace(",", ""))
    raise RuntimeError(f"no instruction count for {name}")


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/bench_columns"
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    rows = medians(binary, reps)
    counts = {}
    if shutil.which("valgrind"):
        for name in NAMES:
            counts[name] = (instructions(binary, name, 2) - instructions(binary, name, 1)) / ROWS
    clock = "wall-clock" if CLOCK == "real_time" else "CPU"
    print(f"Medians of {reps} repetitions, {clock} time; 1,000,000 rows of "
          "`price * qty * (1 - disc)`.\n")
    print("| row | per pass | per row | instructions per row | allocations per row |")
    print("|---|---|---|---|---|")
    for name in NAMES:
        ms, allocs = rows[name]
        ir = f"{counts[name]:.1f}" if name in counts else ""
        print(f"| {name} | {ms:.2f} ms | {ms * 1e6 / ROWS:.2f} ns | {ir} | {allocs:.6f} |")
    print("\n| ratio | by time | by instructions | target | met |")
    print("|---|---|---|---|---|")
    for label, ours, peer, target in (
            ("CalcColumns / muparser bulk", "Columns/Ours", "Columns/MuParserBulk", 0.25),
            ("CalcColumns / plain C++ loop", "Columns/Ours", "Columns/PlainLoop", 3.0),
            ("handles + Calc / muparser Eval()", "PerRow/OursHandles", "PerRow/MuParser", 1.0),
            ("SetVar + Calc / muparser Eval()", "PerRow/OursSetVar", "PerRow/MuParser", None)):
        ratio = rows[ours][0] / rows[peer][0]
        by_ir = f"{counts[ours] / counts[peer]:.2f}" if ours in counts else ""
        met = "" if target is None else ("yes" if ratio <= target else "no")
        goal = "" if target is None else f"≤ {target:g}"
        print(f"| {label} | {ratio:.2f} | {by_ir} | {goal} | {met} |")


if __name__ == "__main__":
    main()
