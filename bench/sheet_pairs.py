#!/usr/bin/python3
"""Times the spreadsheet reader as a whole process against its references,
in pairs run one right after the other (the machine's load changes from
minute to minute), and prints the medians of time and of peak memory
(the whole process's maximum resident set, from wait4):

  .xlsx  sheet_bench --read   against  unzip -p of the sheet and the strings
  .xlsx  sheet_bench --read   against  openpyxl read-only, values and formats
  .xls   sheet_bench --read   against  xlrd (formatting_info), values and formats

    sheet_pairs.py BUILD_BENCH_DIR [--pairs 7] [--rows 50000,200000]

The files are written by sheet_bench_files.py into a temporary folder.
"""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PY = "/usr/bin/python3"


def run(cmd):
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        raise SystemExit("failed: %s" % " ".join(cmd))
    return elapsed, usage.ru_maxrss / 1024.0


def pairs(n, ours, reference):
    a, b = [], []
    for _ in range(n):
        a.append(run(ours))
        b.append(run(reference))
    med = lambda xs, i: statistics.median(x[i] for x in xs)
    return med(a, 0), med(a, 1), med(b, 0), med(b, 1)


def main():
    build = sys.argv[1]
    n = int(sys.argv[sys.argv.index("--pairs") + 1]) if "--pairs" in sys.argv else 7
    counts = [50000, 200000]
    if "--rows" in sys.argv:
        counts = [int(x) for x in sys.argv[sys.argv.index("--rows") + 1].split(",")]
    bench = os.path.join(build, "bench", "sheet_bench")
    files = os.path.join(HERE, "sheet_bench_files.py")
    with tempfile.TemporaryDirectory() as folder:
        print("| work | rows | this program | reference | ratio |")
        print("|---|---|---|---|---|")
        for rows in counts:
            subprocess.run([PY, files, folder, "--rows", str(rows)], check=True)
            xlsx = os.path.join(folder, "lista_%d.xlsx" % rows)
            xls = os.path.join(folder, "lista_%d.xls" % rows)
            cases = [
                (".xlsx vs unzip -p", xlsx,
                 ["unzip", "-p", xlsx, "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"]),
                (".xlsx vs openpyxl", xlsx, [PY, files, xlsx, "--read-openpyxl"]),
                (".xls vs xlrd", xls, [PY, files, xls, "--read-xlrd"]),
            ]
            for name, path, reference in cases:
                t, m, rt, rm = pairs(n, [bench, "--read", path], reference)
                print("| %s | %d | %.3f s, %.0f MB | %.3f s, %.0f MB | %.2fx |"
                      % (name, rows, t, m, rt, rm, t / rt), flush=True)


if __name__ == "__main__":
    main()
