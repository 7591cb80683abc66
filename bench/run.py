#!/usr/bin/env python3
"""Runs the benchmark programs side by side with their peers and prints ratios.

For every bench/programs/NAME.trv there may be NAME.py (run with python3) and
NAME.lua (run with lua5.4).  Each program is run a few times; the best wall time
counts.  Then the micro-benchmarks of build/tarvo_bench (front end, interpreter
creation) run.
"""
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = os.path.join(ROOT, "bench", "programs")
TARVO = os.path.join(ROOT, "build", "tarvo")
RUNS = int(os.environ.get("BENCH_RUNS", "3"))


def best_time(cmd):
    best = None
    for _ in range(RUNS):
        start = time.perf_counter()
        proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0:
            return None, proc.stderr.decode(errors="replace").strip().splitlines()[-1:] or ["gagal"]
        best = elapsed if best is None else min(best, elapsed)
    return best, None


def main():
    peers = [("python3", shutil.which("python3"), ".py"), ("lua5.4", shutil.which("lua5.4"), ".lua")]
    names = sorted(f[:-4] for f in os.listdir(PROGRAMS) if f.endswith(".trv"))
    header = f"{'program':<22}{'tarvo':>10}" + "".join(f"{p:>10}{'ratio':>8}" for p, _, _ in peers)
    print(header)
    print("-" * len(header))
    worst = 0.0
    for name in names:
        t, err = best_time([TARVO, os.path.join(PROGRAMS, name + ".trv")])
        if t is None:
            print(f"{name:<22}{'GAGAL':>10}  {err[0]}")
            continue
        row = f"{name:<22}{t:>9.3f}s"
        for peer, exe, ext in peers:
            src = os.path.join(PROGRAMS, name + ext)
            if exe and os.path.exists(src):
                pt, perr = best_time([exe, src])
                if pt:
                    ratio = t / pt
                    if peer == "python3":
                        worst = max(worst, ratio)
                    row += f"{pt:>9.3f}s{ratio:>8.2f}"
                    continue
            row += f"{'-':>10}{'-':>8}"
        print(row)
    print(f"\nrasio terburuk terhadap python3: {worst:.2f}")
    micro = os.path.join(ROOT, "build", "tarvo_bench")
    if os.path.exists(micro):
        print()
        sys.stdout.flush()
        subprocess.run([micro, "--benchmark_min_time=0.2"])


if __name__ == "__main__":
    main()
