"""The RESP cache server of `tarvo base mulai` beside redis-server, both on
free loopback ports, measured by redis-benchmark in one run (-n 100000 -c 50,
the tests below).  Prints each test's requests per second and tarvo's ratio to
the peer.  Bar: at least 0.5 for PING_INLINE, PING_MBULK, SET and GET.  Exits
77 when redis-server or redis-benchmark is missing."""
import csv
import io
import os
import shutil
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TARVO = os.path.join(HERE, "../../build/tarvo")
TESTS = "ping,set,get,incr,lpush,rpop,sadd,hset"
BARRED = ("PING_INLINE", "PING_MBULK", "SET", "GET")
BAR = 0.5


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_ready(port):
    for _ in range(200):
        r = subprocess.run(["redis-cli", "-p", str(port), "PING"], capture_output=True, text=True)
        if r.stdout.strip() == "PONG":
            return
    raise RuntimeError("server on %d never answered" % port)


def measure(port):
    wait_ready(port)
    run = subprocess.run(["redis-benchmark", "-p", str(port), "-n", "100000", "-c", "50", "-t", TESTS, "--csv", "-q"],
                         capture_output=True, text=True, timeout=600)
    rates = {}
    for row in csv.reader(io.StringIO(run.stdout)):
        if len(row) >= 2 and row[0] != "test":
            rates[row[0].split()[0]] = float(row[1])
    return rates


def main():
    if not shutil.which("redis-server") or not shutil.which("redis-benchmark"):
        print("dilewati: redis-server atau redis-benchmark tidak terpasang")
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        ours_port, theirs_port = free_port(), free_port()
        ours = subprocess.Popen([TARVO, "base", "mulai", "-p", str(free_port()), "-r", str(ours_port), "-d",
                                 os.path.join(tmp, "bench.tvdb")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        theirs = subprocess.Popen(["redis-server", "--port", str(theirs_port), "--bind", "127.0.0.1", "--save", "",
                                   "--appendonly", "no", "--dir", tmp], stdout=subprocess.DEVNULL)
        try:
            peer = measure(theirs_port)
            mine = measure(ours_port)
        finally:
            for p in (ours, theirs):
                p.kill()
                p.wait()
    failed = False
    print(f"{'tes':<14}{'tarvo req/s':>14}{'redis req/s':>14}{'rasio':>8}")
    for name, rate in peer.items():
        own = mine.get(name, 0.0)
        ratio = own / rate if rate else 0.0
        barred = name in BARRED
        failed |= barred and ratio < BAR
        print(f"{name:<14}{own:>14.0f}{rate:>14.0f}{ratio:>8.2f}{'  (batas 0.50)' if barred else ''}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
