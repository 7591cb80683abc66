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
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "http"))
from run import BAR, NGINX, free_port, measure, start_nginx  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def start_tarvo(binary, tmp):
    subprocess.run([binary, "web", "init", "demo"], cwd=tmp, check=True, capture_output=True)
    port = free_port()
    proc = subprocess.Popen([binary, "web", "dev", "demo", "-p", str(port)], cwd=tmp, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    return proc, port


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tarvo"))
    if not shutil.which("wrk") or not os.path.exists(NGINX):
        print("skipped: wrk or nginx is not installed")
        sys.exit(77)
    with tempfile.TemporaryDirectory(prefix="tarvo-bench-edge-") as tmp:
        tarvo = measure(*start_tarvo(binary, tmp), "tarvo", "/")
        nginx = measure(*start_nginx(tmp, f"root {tmp}/demo/public;"), "nginx", "/")
    missed = False
    print(f"{'edge /':<28}{'tarvo req/s':>14}{'nginx req/s':>14}{'ratio':>8}")
    for close, label in ((False, "keep-alive"), (True, "Connection: close")):
        ratio = tarvo[close] / nginx[close]
        missed |= ratio < BAR
        print(f"{label:<28}{tarvo[close]:>14.0f}{nginx[close]:>14.0f}{ratio:>8.2f}")
    print(f"bar: tarvo >= {BAR}x nginx: {'missed' if missed else 'met'}")
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
