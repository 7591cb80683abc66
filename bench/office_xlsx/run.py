#!/usr/bin/python3
"""XLSX benchmark: 50,000 CSV lines of 10 fields to an XLSX workbook, the
office probe (build/office_probe csv-xlsx) against python3 openpyxl in
write-only mode on the same file.  The two alternate, BENCH_RUNS rounds (5 by
default); the line gives each median wall time and the ratio of the medians,
which should stay at or below 0.25.

usage: bench/office_xlsx/run.py     (after ./dev build)
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PROBE = os.path.join(ROOT, "build", "office_probe")
PEER = os.path.join(HERE, "peer_openpyxl.py")
RUNS = int(os.environ.get("BENCH_RUNS", "5"))
LINES = 50_000
LIMIT = 0.25


def write_csv(path):
    rng = random.Random(7)
    cities = ["Bandung", "Jakarta", "Medan", "Surabaya", "Makassar", "Denpasar"]
    with open(path, "w") as f:
        for i in range(1, LINES + 1):
            fields = [str(i), f"Pelanggan {i}", rng.choice(cities), str(rng.randint(1, 999_999)),
                      f"{rng.uniform(0, 10_000):.2f}", rng.choice(["true", "false"]), f"{rng.random():.6f}",
                      f"\"Jl. Merdeka {i}, RT {i % 20}\"", str(rng.randint(-500, 500)), f"kode-{i:06d}"]
            f.write(",".join(fields) + "\n")


def timed(cmd):
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{cmd[0]} gagal: {proc.stderr.decode(errors='replace').strip()}")
    return elapsed


def main():
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        print("office_xlsx: dilewati, python3-openpyxl tidak terpasang")
        return 0
    if not os.path.exists(PROBE):
        sys.exit("office_xlsx: build/office_probe belum dibangun (./dev build)")
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "data.csv")
        write_csv(source)
        mine, theirs = [], []
        for _ in range(RUNS):
            mine.append(timed([PROBE, "csv-xlsx", "Bench", source, os.path.join(tmp, "probe.xlsx")]))
            theirs.append(timed([sys.executable, PEER, "Bench", source, os.path.join(tmp, "peer.xlsx")]))
    a, b = statistics.median(mine), statistics.median(theirs)
    ratio = a / b
    verdict = "ok" if ratio <= LIMIT else f"MELEBIHI {LIMIT}"
    print(f"office_xlsx ({LINES} baris x 10 kolom, median dari {RUNS} putaran bergantian): "
          f"probe {a:.3f}s, openpyxl {b:.3f}s, rasio {ratio:.3f} ({verdict})")
    return 0 if ratio <= LIMIT else 1


if __name__ == "__main__":
    sys.exit(main())
