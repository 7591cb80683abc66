#!/usr/bin/env python3
"""Studio run benchmark: 100 sequential POST /api/run of `cetak(1)` (inside the
rate limit) on one connection, against a Python ThreadingHTTPServer that
exec()s `print(1)` the same way.  Both listen on free loopback ports and are
stopped by pid.  Bar: Studio's median round trip at most 1.0x the peer's.

    bench/studio_run/run.py [BINARY]      (default: build/tarvo)

Exits 1 when the bar is missed."""
import http.client
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from studio_support import free_port, running_studio  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
REQUESTS = 100
BAR = 1.0


def round_trips(port, body, headers):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    times = []
    for _ in range(REQUESTS):
        started = time.perf_counter()
        connection.request("POST", "/api/run", body=body, headers=headers)
        response = connection.getresponse()
        reply = response.read()
        times.append(time.perf_counter() - started)
        if response.status != 200 or b'"output":["1"]' not in reply.replace(b" ", b""):
            sys.exit(f"unexpected reply {response.status}: {reply!r}")
    connection.close()
    return statistics.median(times)


def studio(binary, tmp):
    with running_studio(binary, tmp) as (port, headers):
        return round_trips(port, b"cetak(1)", dict(headers, **{"Content-Type": "text/plain"}))


def peer():
    port = free_port()
    proc = subprocess.Popen([sys.executable, os.path.join(HERE, "peer_server.py"), str(port)],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        proc.stdout.readline()
        return round_trips(port, b"print(1)", {"Content-Type": "text/plain"})
    finally:
        proc.kill()
        proc.wait()


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tarvo"))
    with tempfile.TemporaryDirectory(prefix="tarvo-bench-studio-") as tmp:
        tarvo = studio(binary, tmp)
    python = peer()
    ratio = tarvo / python
    print(f"{'studio POST /api/run':<28}{'tarvo ms':>12}{'python ms':>12}{'ratio':>8}")
    print(f"{'median round trip':<28}{tarvo * 1000:>12.3f}{python * 1000:>12.3f}{ratio:>8.2f}")
    print(f"bar: tarvo <= {BAR}x python: {'met' if ratio <= BAR else 'missed'}")
    sys.exit(0 if ratio <= BAR else 1)


if __name__ == "__main__":
    main()
