#!/usr/bin/env python3
"""One formula over many rows: our columns against a plain C++ loop, muparser,
NumPy and numexpr, as Markdown tables.

Usage: bench/columns.py [path/to/bench_columns] [repetitions] [--no-python]

Two formulas over 1,000,000 rows of doubles:
  F1  price * qty * (1 - disc)
  F2  price > 100 ? price * 0.9 : price + sqrt(qty)
From C++ (bench_columns): CalcColumns, muparser's bulk mode and a plain loop
for both, and F1 row by row. From Python, in the same run: the module
exprengine of the same build (<build>/python, found beside <build>/bench)
against NumPy and numexpr (bench/python/bench_columns.py, run by
/usr/bin/python3); --no-python leaves that part out.

Times are medians over the repetitions of one run (CPU time, repetitions
interleaved in random order, as bench/ratios.py does); EXPR_BENCH_CLOCK=real
switches the C++ part to wall-clock time. Beside them, instructions per row
counted by callgrind: each row is run once and twice under valgrind
(--count), and the difference divided by the 1,000,000 rows is the cost of
one pass without the set-up (the Python cases once and three times). Without
valgrind that column stays empty.
"""
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

ROWS = 1_000_000
NAMES = ["Columns/Ours", "Columns/MuParserBulk", "Columns/PlainLoop",
         "Columns/OursF2", "Columns/MuParserBulkF2", "Columns/PlainLoopF2",
         "PerRow/OursHandles", "PerRow/OursSetVar", "PerRow/MuParser"]
CLOCK = "real_time" if os.environ.get("EXPR_BENCH_CLOCK") == "real" else "cpu_time"
ENV = dict(os.environ, OMP_NUM_THREADS="1")
PYTHON = "/usr/bin/python3"
PYTHON_BENCH = Path(__file__).resolve().parent / "python" / "bench_columns.py"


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


def python_figures(module_dir, reps):
    """bench/python/bench_columns.py's figures, or None without the module."""
    if not any(module_dir.glob("exprengine*.so")):
        print(f"(no exprengine module in {module_dir}: the Python part is left out)\n")
        return None
    command = [PYTHON, str(PYTHON_BENCH), "--repeats", str(2 * reps + 1), "--json"]
    if shutil.which("valgrind"):
        command.append("--callgrind")
    env = dict(ENV, PYTHONPATH=str(module_dir), PYTHONDONTWRITEBYTECODE="1")
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
    return json.loads(out)


def ratio_row(label, ours, peer, target, time_of, count_of):
    ratio = time_of(ours) / time_of(peer)
    ours_ir, peer_ir = count_of(ours), count_of(peer)
    by_ir = f"{ours_ir / peer_ir:.2f}" if ours_ir and peer_ir else ""
    met = "" if target is None else ("yes" if ratio <= target else "no")
    goal = "" if target is None else f"≤ {target:g}"
    print(f"| {label} | {ratio:.2f} | {by_ir} | {goal} | {met} |")


def main():
    args = [a for a in sys.argv[1:] if a != "--no-python"]
    with_python = len(args) == len(sys.argv) - 1
    binary = args[0] if args else "build/perf/bench/bench_columns"
    reps = int(args[1]) if len(args) > 1 else 9
    rows = medians(binary, reps)
    counts = {}
    if shutil.which("valgrind"):
        for name in NAMES:
            counts[name] = (instructions(binary, name, 2) - instructions(binary, name, 1)) / ROWS
    py = python_figures(Path(binary).resolve().parents[1] / "python", reps) if with_python \
        else None

    clock = "wall-clock" if CLOCK == "real_time" else "CPU"
    print(f"C++: medians of {reps} repetitions, {clock} time; 1,000,000 rows; "
          "F1 `price * qty * (1 - disc)`, F2 `price > 100 ? price * 0.9 : price + sqrt(qty)` "
          "(the rows without F2 in their name are F1).\n")
    print("| row | per pass | per row | instructions per row | allocations per row |")
    print("|---|---|---|---|---|")
    for name in NAMES:
        ms, allocs = rows[name]
        ir = f"{counts[name]:.1f}" if name in counts else ""
        print(f"| {name} | {ms:.2f} ms | {ms * 1e6 / ROWS:.2f} ns | {ir} | {allocs:.6f} |")

    if py is not None:
        versions = py["versions"]
        print(f"\nPython: medians of {py['repeats']} repeats, CPU time of the calling thread "
              f"(NumPy {versions['numpy']}, numexpr {versions['numexpr']} on one thread, "
              f"Python {versions['python']}).\n")
        print("| formula | case | CPU ms | wall ms | instructions per row |")
        print("|---|---|---|---|---|")
        for name, ms in py["cpu_ms"].items():
            key, kind = name.split(" ", 1)
            ir = py["instructions_per_row"].get(name)
            ir = f"{ir:.1f}" if ir is not None else ""
            print(f"| {key} | {kind} | {ms:.2f} | {py['wall_ms'][name]:.2f} | {ir} |")

    print("\n| ratio | by time | by instructions | target | met |")
    print("|---|---|---|---|---|")
    cxx_time = lambda name: rows[name][0]  # noqa: E731
    cxx_count = lambda name: counts.get(name)  # noqa: E731
    for label, ours, peer, target in (
            ("F1 CalcColumns / plain C++ loop", "Columns/Ours", "Columns/PlainLoop", 1.2),
            ("F2 CalcColumns / plain C++ loop", "Columns/OursF2", "Columns/PlainLoopF2", 1.5),
            ("F1 CalcColumns / muparser bulk", "Columns/Ours", "Columns/MuParserBulk", None),
            ("F2 CalcColumns / muparser bulk", "Columns/OursF2", "Columns/MuParserBulkF2", None),
            ("handles + Calc / muparser Eval()", "PerRow/OursHandles", "PerRow/MuParser", 1.0),
            ("SetVar + Calc / muparser Eval()", "PerRow/OursSetVar", "PerRow/MuParser", None)):
        ratio_row(label, ours, peer, target, cxx_time, cxx_count)
    if py is not None:
        py_time = lambda name: py["cpu_ms"][name]  # noqa: E731
        py_count = lambda name: py["instructions_per_row"].get(name)  # noqa: E731
        for key in ("F1", "F2"):
            ours = f"{key} calc_columns out="
            for peer, target in (("numpy", 0.6), ("numexpr", 0.5)):
                for form in (peer, f"{peer} out="):
                    ratio_row(f"{key} Python calc_columns out= / {form}", ours, f"{key} {form}",
                              target, py_time, py_count)
            ratio_row(f"{key} Python calc_columns out= / CalcColumns in C++", ours,
                      "Columns/Ours" if key == "F1" else "Columns/OursF2", None,
                      lambda name: py_time(name) if " " in name else cxx_time(name),
                      lambda name: py_count(name) if " " in name else cxx_count(name))


if __name__ == "__main__":
    main()
