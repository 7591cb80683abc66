#!/usr/bin/env python3
"""Desktop IPC benchmark: 200 sequential `engine.execute_command` calls to a
project served by `tarvo desktop jalankan`, and the same 200 POSTs to a
python3 http.server that answers the same JSON.  Each client keeps one
connection open; both servers listen on free loopback ports and are stopped by
pid.  The bar: tarvo's median round trip is at most the peer's.

    bench/desktop_ipc/run.py [BINARY]      (default: build/tarvo)

Exits 1 when the bar is missed.
"""
import http.client
import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CALLS = 200
BAR = 1.0
BODY = json.dumps({"metode": "engine.execute_command",
                   "argumen": {"command": "file.new", "payload": {"judul": "Laporan"}}})

PEER = r'''
import json, sys, time
from http.server import BaseHTTPRequestHandler, HTTPServer

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    def do_POST(self):
        request = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        args = request.get("argumen", {})
        reply = {"sukses": True, "data": {"sukses": True, "command": args["command"].strip().lower(),
                 "status": "Diterima oleh Engine Bus", "timestamp_ms": int(time.time() * 1000),
                 "payload": args.get("payload", {})}}
        body = json.dumps(reply, separators=(",", ":"), ensure_ascii=False).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass

server = HTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
print("siap", flush=True)
server.serve_forever()
'''


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def round_trips(port, headers):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    times = []
    for _ in range(CALLS):
        start = time.perf_counter()
        c.request("POST", "/__tarvo/ipc", BODY, {"Content-Type": "application/json", **headers})
        r = c.getresponse()
        answer = json.loads(r.read())
        times.append(time.perf_counter() - start)
        if not answer["sukses"]:
            sys.exit(f"IPC failed: {answer}")
    c.close()
    return statistics.median(times)


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    proc.wait()


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tarvo"))
    with tempfile.TemporaryDirectory(prefix="tarvo-bench-ipc-") as tmp:
        bin_dir = os.path.join(tmp, "bin")
        os.makedirs(bin_dir)
        with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        subprocess.run([binary, "desktop", "new", "app"], cwd=tmp, env=env, check=True, capture_output=True)
        port = free_port()
        tarvo = subprocess.Popen([binary, "desktop", "jalankan", "app", "-p", str(port)], cwd=tmp, env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            for _ in range(4):
                tarvo.stdout.readline()
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            c.request("GET", "/")
            page = c.getresponse().read().decode()
            c.close()
            marker = 'name="tarvo-ipc-token" content="'
            token = page[page.index(marker) + len(marker):][:64]
            tarvo_median = round_trips(port, {"X-Tarvo-Token": token})
        finally:
            stop(tarvo)
        peer_port = free_port()
        peer = subprocess.Popen(["/usr/bin/python3", "-c", PEER, str(peer_port)], stdout=subprocess.PIPE, text=True)
        try:
            peer.stdout.readline()
            peer_median = round_trips(peer_port, {})
        finally:
            stop(peer)
    ratio = tarvo_median / peer_median
    print(f"{'desktop ipc (200 calls)':<28}{'tarvo ms':>10}{'python3 ms':>12}{'ratio':>8}")
    print(f"{'engine.execute_command':<28}{tarvo_median * 1000:>10.3f}{peer_median * 1000:>12.3f}{ratio:>8.2f}")
    if ratio > BAR:
        print(f"bar missed: tarvo's median round trip is above {BAR}x the peer's")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
