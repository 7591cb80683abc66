#!/usr/bin/env python3
"""Edge serving benchmark: wrk against `tarvo web dev`'s / and against nginx.

A scaffolded project is served by `tarvo web dev` (its start page, with entity
tag and request log) and nginx serves the same file; wrk (2 threads, 32
connections, 3 s) measures requests per second on each, with persistent
connections and with "Connection: close".  Both servers listen on free loopback
ports and are stopped by pid.  The bar: tarvo reaches at least half of nginx's
requests per second in both runs.

    bench/edge/run.py [BINARY]      (default: build/tarvo)

Exits 1 when the bar is missed, 77 when wrk or nginx is missing.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "http"))
from run import binary_or_skip, free_port, measure, report, start_nginx  # noqa: E402


def start_tarvo(binary, tmp):
    subprocess.run([binary, "web", "init", "demo"], cwd=tmp, check=True, capture_output=True)
    port = free_port()
    proc = subprocess.Popen([binary, "web", "dev", "demo", "-p", str(port)], cwd=tmp, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    return proc, port


def main():
    binary = binary_or_skip()
    with tempfile.TemporaryDirectory(prefix="tarvo-bench-edge-") as tmp:
        tarvo = measure(*start_tarvo(binary, tmp), "tarvo", "/")
        nginx = measure(*start_nginx(tmp, f"root {tmp}/demo/public;"), "nginx", "/")
    report("edge /", tarvo, nginx)


if __name__ == "__main__":
    main()
