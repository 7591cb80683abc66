#!/usr/bin/env python3
"""Runs the benchmark programs side by side with their peers and prints ratios.

For every bench/programs/NAME.trv there may be NAME.py (run with Debian's
python3) and NAME.lua (run with lua5.4).  The runs alternate: one round runs
tarvo, then `tarvo jit` (the register VM), then each peer once, and the round
repeats BENCH_RUNS times (5 by default), so that a slow phase of the machine
hits every contender alike.  Each column gives the median wall time and the
peak resident memory of the runs; a ratio is tarvo's median over the peer's.
The jit column names the mode its screen reported (VM: the register VM ran
the program; AST: the interpreter took over) and its ratio to lua5.4.  Then
the micro-benchmarks of build/tarvo_bench (front end, interpreter creation)
run.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = os.path.join(ROOT, "bench", "programs")
TARVO = os.path.join(ROOT, "build", "tarvo")
RUNS = int(os.environ.get("BENCH_RUNS", "5"))
TIME = "/usr/bin/time"


def find_python():
    # The system's interpreter, not a version manager's shim in front of it.
    return "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else shutil.which("python3")


JIT_MODE = "Mode Eksekusi : ".encode()


def run_once(cmd, keep_output=False):
    """Wall time and peak resident memory (KiB) of one run, or an error line;
    with keep_output also its stdout.

    The peak comes from /usr/bin/time: the rusage of a child that Python
    forked would include the peak of the forked copy of this interpreter."""
    with tempfile.NamedTemporaryFile("r") as peak_file:
        start = time.perf_counter()
        proc = subprocess.run([TIME, "-f", "%M", "-o", peak_file.name] + cmd,
                              stdout=subprocess.PIPE if keep_output else subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0 or (keep_output and JIT_MODE not in proc.stdout):
            err = proc.stderr.decode(errors="replace").strip().splitlines()
            return None, None, (err[-1:] or ["gagal"])[0], None
        return elapsed, int(peak_file.read().split()[-1]), None, proc.stdout


def jit_mode(stdout):
    """VM when the register VM ran the program, AST when the interpreter did."""
    line = stdout[stdout.rfind(JIT_MODE):].split(b"\n", 1)[0]
    return "VM" if b"Register-VM" in line else "AST"


def main():
    peers = [("python3", find_python(), ".py"), ("lua5.4", shutil.which("lua5.4"), ".lua")]
    names = sorted(f[:-4] for f in os.listdir(PROGRAMS) if f.endswith(".trv"))
    header = f"{'program':<14}{'tarvo':>10}{'MiB':>7}{'jit':>10}{'MiB':>7}{'mode':>5}" + "".join(
        f"{p:>10}{'MiB':>7}{'ratio':>7}" for p, _, _ in peers) + f"{'jit/lua':>8}"
    print(f"median dari {RUNS} putaran bergantian; MiB = memori puncak")
    print(header)
    print("-" * len(header))
    worst = 0.0
    for name in names:
        contenders = [("tarvo", [TARVO, os.path.join(PROGRAMS, name + ".trv")]),
                      ("jit", [TARVO, "jit", os.path.join(PROGRAMS, name + ".trv")])]
        for peer, exe, ext in peers:
            src = os.path.join(PROGRAMS, name + ext)
            if exe and os.path.exists(src):
                contenders.append((peer, [exe, src]))
        times = {c: [] for c, _ in contenders}
        peaks = {c: 0 for c, _ in contenders}
        failed = {}
        mode = "-"
        for _ in range(RUNS):
            for who, cmd in contenders:
                if who in failed:
                    continue
                t, peak, err, out = run_once(cmd, keep_output=who == "jit")
                if t is None:
                    failed[who] = err
                    continue
                if out is not None:
                    mode = jit_mode(out)
                times[who].append(t)
                peaks[who] = max(peaks[who], peak)
        if "tarvo" in failed:
            print(f"{name:<14}{'GAGAL':>10}  {failed['tarvo']}")
            continue
        mine = statistics.median(times["tarvo"])
        row = f"{name:<14}{mine:>9.3f}s{peaks['tarvo'] / 1024:>7.1f}"
        jit = statistics.median(times["jit"]) if "jit" not in failed else None
        if jit is None:
            row += f"{'GAGAL':>10}{'-':>7}{'-':>5}"
        else:
            row += f"{jit:>9.3f}s{peaks['jit'] / 1024:>7.1f}{mode:>5}"
        for peer, _, _ in peers:
            if peer in times and peer not in failed and times[peer]:
                theirs = statistics.median(times[peer])
                ratio = mine / theirs
                if peer == "python3":
                    worst = max(worst, ratio)
                row += f"{theirs:>9.3f}s{peaks[peer] / 1024:>7.1f}{ratio:>7.2f}"
            else:
                row += f"{'-':>10}{'-':>7}{'-':>7}"
        lua = times.get("lua5.4")
        if jit is not None and lua and "lua5.4" not in failed:
            row += f"{jit / statistics.median(lua):>8.2f}"
        else:
            row += f"{'-':>8}"
        print(row)
        sys.stdout.flush()
    print(f"\nrasio median terburuk terhadap python3: {worst:.2f}")
    micro = os.path.join(ROOT, "build", "tarvo_bench")
    if os.path.exists(micro):
        print()
        sys.stdout.flush()
        subprocess.run([micro, "--benchmark_min_time=0.2"])


if __name__ == "__main__":
    main()
