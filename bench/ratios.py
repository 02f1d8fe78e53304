#!/usr/bin/env python3
"""Runs bench_peer and prints the engine / muparser / fparser table as Markdown.

Usage: bench/ratios.py [path/to/bench_peer] [repetitions]

Every figure is the median over the repetitions of one run, so both engines
are measured on the same machine at the same time. Ratios = ours / muparser
and ours / fparser (below 1 means ours is faster). The repetitions of all rows run in random
order, interleaved, so that a busy spell of the machine falls on both engines
alike rather than on whichever row ran then. Times are CPU time per iteration: on a shared
machine the wall-clock time also counts the time the benchmark thread waits
for a core, which would blur the ratios. EXPR_BENCH_CLOCK=real switches to
wall-clock time.
"""
import json
import os
import platform
import subprocess
import sys

TEXTS = ["E1", "E2", "E3", "E4", "E5", "E6", "E7"]
CLOCK = "real_time" if os.environ.get("EXPR_BENCH_CLOCK") == "real" else "cpu_time"


def run(binary, reps):
    out = subprocess.run(
        [binary, f"--benchmark_repetitions={reps}", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json", "--benchmark_min_time=0.05",
         "--benchmark_enable_random_interleaving=true"],
        check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def medians(data):
    rows, errors, counters = {}, {}, {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        if b.get("aggregate_name") != "median":
            continue
        unit = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        rows[name] = b[CLOCK] * unit
        counters[name] = b
    return rows, errors, counters


def machine():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}"


def fmt(ns):
    return f"{ns:,.0f} ns" if ns >= 100 else f"{ns:.1f} ns"


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/bench_peer"
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    rows, errors, counters = medians(run(binary, reps))
    clock = "wall-clock" if CLOCK == "real_time" else "CPU"
    print(f"Machine: {machine()}; medians of {reps} repetitions, {clock} time.\n")
    print("| row | ours | muparser | fparser | ours / muparser | ours / fparser | target | met |")
    print("|---|---|---|---|---|---|---|---|")

    def pair(group, text, target_mu, label, below_fparser=False):
        ours = rows.get(f"{group}/Ours/{text}")
        mu = rows.get(f"{group}/MuParser/{text}")
        fp = rows.get(f"{group}/FParser/{text}")
        cell = lambda v: "-" if v is None else fmt(v)
        ratio = lambda a, b: None if a is None or b is None else a / b
        r_mu, r_fp = ratio(ours, mu), ratio(ours, fp)
        checks = []
        if target_mu is not None and r_mu is not None:
            checks.append(r_mu <= target_mu)
        if below_fparser and r_fp is not None:
            checks.append(r_fp < 1.0)
        met = "" if not checks else ("yes" if all(checks) else "no")
        rc = lambda r: "-" if r is None else f"{r:.3f}"
        print(f"| {group} {text} | {cell(ours)} | {cell(mu)} | {cell(fp)} | {rc(r_mu)} | "
              f"{rc(r_fp)} | {label} | {met} |")

    for t in TEXTS:
        pair("OneShot", t, 1 / 30 if t != "E7" else None,
             "≤ 0.033 × muparser" if t != "E7" else "")
    calc_targets = {"E2": 0.15, "E3": 0.3, "E6": 0.2}
    for t in TEXTS:
        target = calc_targets.get(t)
        label = (f"≤ {target} × muparser, " if target else "") + "< fparser"
        pair("Calc", t, target, label, below_fparser=True)
    for t in TEXTS:
        pair("CalcMerged", t, None, "")
    for t in TEXTS:
        ours = rows.get(f"Parse/Ours/{t}")
        print(f"| Parse {t} | {'-' if ours is None else fmt(ours)} | | | | | | |")

    per_byte = {}
    for size, label in ((1 << 10, "1 KB"), (100 << 10, "100 KB"), (1 << 20, "1 MB")):
        ours = rows.get(f"PerByte/Ours/{size}")
        peer = rows.get(f"PerByte/MuParser/{size}")
        peer_text = errors.get(f"PerByte/MuParser/{size}", None)
        ours_pb = None if ours is None else ours / size
        per_byte[size] = ours_pb
        peer_cell = (f"{peer / size:.2f} ns/byte" if peer is not None
                     else f"refused ({peer_text})" if peer_text else "-")
        target = "< 10 ns/byte" if size == 1 << 20 else ""
        met = "" if size != 1 << 20 or ours_pb is None else ("yes" if ours_pb < 10 else "no")
        ratio = "" if peer is None or ours is None else f"{ours / peer:.3f}"
        print(f"| Parse per byte {label} | {'-' if ours_pb is None else f'{ours_pb:.2f} ns/byte'} "
              f"| {peer_cell} | | {ratio} | | {target} | {met} |")
    for size, label in ((1 << 10, "1 KB"), (100 << 10, "100 KB"), (1 << 20, "1 MB")):
        first = rows.get(f"PerByteFirst/Ours/{size}")
        if first is not None:
            print(f"| First parse of a new engine, per byte {label} | {first / size:.2f} ns/byte "
                  f"| | | | | | |")
    if per_byte.get(1 << 10) and per_byte.get(1 << 20):
        flat = per_byte[1 << 20] / per_byte[1 << 10]
        print(f"| Flatness 1 MB / 1 KB per byte | {flat:.2f} | | | | | ≤ 1.5 | "
              f"{'yes' if flat <= 1.5 else 'no'} |")
    peak = counters.get("PeakMemory/Ours/1MB/iterations:3")
    peak = peak or next((v for k, v in counters.items() if k.startswith("PeakMemory")), None)
    if peak and "peak_MB" in peak:
        print(f"| Peak heap parsing 1 MB | {peak['peak_MB']:.1f} MB | | | | | < 150 MB | "
              f"{'yes' if peak['peak_MB'] < 150 else 'no'} |")


if __name__ == "__main__":
    main()
