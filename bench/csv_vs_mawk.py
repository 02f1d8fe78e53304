#!/usr/bin/env python3
"""exprcalc --csv against mawk: the same table, the same formula, the same output.

Usage: bench/csv_vs_mawk.py [path/to/exprcalc] [repetitions] [--rows N] [--callgrind N]

Two tables of a million rows are written once into a scratch folder: price,
qty (prices from 1 to 200 with two decimals, so about half of them over 100;
whole quantities from 1 to 500) and the same with a third column disc
(discounts 0.00 to 0.30). For each formula, on its table, exprcalc --csv and mawk then run alternately, `repetitions` times each
(7 unless told), each reading the table and writing every input row with the
result column after it to /dev/null. The figure is the processor time of the
child (user + system, from os.wait4), so that time spent waiting for a core on
a shared machine does not count. Medians are printed with the ratio
exprcalc / mawk (below 1: exprcalc takes less).

Both write the result with 15 significant digits: exprcalc prints a number as
C's "%.15g" does, and the mawk program does the same with printf. After the
timed runs, one more run of each writes to a file, and the two files are
compared: byte for byte, and failing that line by line, the input part equal
and the results equal as numbers.

F1  price * qty * (1 - disc)
F2  price > 100 ? price * 0.9 : price + sqrt(qty)

--callgrind N also counts instructions under valgrind's callgrind for a table
of the first N rows (both programs, each formula) and prints them a row.
"""
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

# Name, exprcalc's text, the mawk statements that set r, the table's columns.
FORMULAS = [
    ("F1", "price * qty * (1 - disc)", "r=$1*$2*(1-$3)", 3),
    ("F2", "price > 100 ? price * 0.9 : price + sqrt(qty)", "p=$1;q=$2;r=(p>100)?p*0.9:p+sqrt(q)",
     2),
]
MAWK = "/usr/bin/mawk"


def make_table(path, rows, columns):
    rng = random.Random(20261218)
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write("price,qty,disc\n" if columns == 3 else "price,qty\n")
        lines = []
        for _ in range(rows):
            line = "%d.%02d,%d" % (rng.randint(1, 199), rng.randint(0, 99), rng.randint(1, 500))
            if columns == 3:
                line += ",0.%02d" % rng.randint(0, 30)
            lines.append(line + "\n")
            if len(lines) == 10000:
                f.writelines(lines)
                lines.clear()
        f.writelines(lines)


def mawk_program(body):
    return 'NR==1{print $0",result";next}{%s;printf "%%s,%%.15g\\n",$0,r}' % body


def commands(exprcalc, table, formula):
    _, text, body, _ = formula
    return ([exprcalc, "--csv", table, text], [MAWK, "-F,", mawk_program(body), table])


def cpu_seconds(argv, out_path=os.devnull):
    """Runs argv with stdout to out_path; the child's user + system seconds."""
    env = dict(os.environ, LC_ALL="C")
    with open(out_path, "wb") as out:
        proc = subprocess.Popen(argv, stdout=out, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {proc.returncode}")
    return usage.ru_utime + usage.ru_stime


def compare(ours_path, mawk_path):
    """(byte-identical, rows, rows whose results differ as numbers, first difference)."""
    with open(ours_path, "rb") as a, open(mawk_path, "rb") as b:
        ours, theirs = a.read(), b.read()
    if ours == theirs:
        return True, ours.count(b"\n"), 0, None
    lines_a, lines_b = ours.splitlines(), theirs.splitlines()
    if len(lines_a) != len(lines_b):
        return False, len(lines_a), abs(len(lines_a) - len(lines_b)), "line counts differ"
    differ, first = 0, None
    for n, (x, y) in enumerate(zip(lines_a[1:], lines_b[1:]), start=2):
        row_x, _, res_x = x.rpartition(b",")
        row_y, _, res_y = y.rpartition(b",")
        if row_x != row_y or float(res_x) != float(res_y):
            differ += 1
            if first is None:
                first = f"line {n}: {x!r} against {y!r}"
    return False, len(lines_a), differ, first


def callgrind(argv, scratch):
    out = os.path.join(scratch, "callgrind.out")
    log = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + argv,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                         env=dict(os.environ, LC_ALL="C"), check=True).stderr
    for line in log.splitlines():
        if "refs:" in line:
            return int(line.split("refs:")[1].replace(",", ""))
    sys.exit("callgrind printed no instruction count")


def main():
    args = sys.argv[1:]
    rows, cg_rows = 1_000_000, 0
    for flag in ("--rows", "--callgrind"):
        if flag in args:
            i = args.index(flag)
            value = int(args[i + 1])
            del args[i:i + 2]
            if flag == "--rows":
                rows = value
            else:
                cg_rows = value
    exprcalc = args[0] if args else "build/perf/tools/exprcalc"
    reps = int(args[1]) if len(args) > 1 else 7
    if not os.access(exprcalc, os.X_OK):
        sys.exit(f"no exprcalc at {exprcalc}: build it first (see docs/performance.md)")

    scratch = tempfile.mkdtemp(prefix="csv_vs_mawk.")
    try:
        tables = {}
        for columns in (2, 3):
            tables[columns] = os.path.join(scratch, f"table{columns}.csv")
            make_table(tables[columns], rows, columns)
        print(f"{rows:,} rows ({os.path.getsize(tables[2]):,} and {os.path.getsize(tables[3]):,} "
              f"bytes); {platform.machine()}, {os.cpu_count()} cores; {reps} runs each, "
              f"alternating; CPU time (user + system)\n")
        print("| formula | exprcalc median | mawk median | ratio | output |")
        print("|---|---|---|---|---|")
        for formula in FORMULAS:
            ours_cmd, mawk_cmd = commands(exprcalc, tables[formula[3]], formula)
            ours, theirs = [], []
            for _ in range(reps):
                ours.append(cpu_seconds(ours_cmd))
                theirs.append(cpu_seconds(mawk_cmd))
            ours_out = os.path.join(scratch, "ours.csv")
            mawk_out = os.path.join(scratch, "mawk.csv")
            cpu_seconds(ours_cmd, ours_out)
            cpu_seconds(mawk_cmd, mawk_out)
            same, lines, differ, first = compare(ours_out, mawk_out)
            if same:
                verdict = f"byte-identical ({lines:,} lines)"
            else:
                verdict = f"not byte-identical; {differ} of {lines:,} lines differ"
                if first:
                    verdict += f" ({first})"
            a, b = statistics.median(ours), statistics.median(theirs)
            print(f"| {formula[0]} `{formula[1]}` | {a * 1000:.0f} ms | {b * 1000:.0f} ms | "
                  f"{a / b:.2f} | {verdict} |")
            print(f"<!-- {formula[0]} exprcalc runs: {', '.join(f'{t * 1000:.0f}' for t in ours)};"
                  f" mawk runs: {', '.join(f'{t * 1000:.0f}' for t in theirs)} -->")
        if cg_rows:
            print(f"\nInstructions under callgrind, {cg_rows:,} rows (whole process, per row):\n")
            print("| formula | exprcalc | mawk |")
            print("|---|---|---|")
            for formula in FORMULAS:
                small = os.path.join(scratch, "small.csv")
                make_table(small, cg_rows, formula[3])
                ours_cmd, mawk_cmd = commands(exprcalc, small, formula)
                a, b = callgrind(ours_cmd, scratch), callgrind(mawk_cmd, scratch)
                print(f"| {formula[0]} | {a:,} ({a / cg_rows:,.0f}) | {b:,} ({b / cg_rows:,.0f}) |")
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
