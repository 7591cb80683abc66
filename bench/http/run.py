#!/usr/bin/env python3
"""HTTP serving benchmark: wrk against a ServerHttp route and against nginx.

A Tarvo program serves GET /halo (the rate limit off) and nginx returns the
same four bytes; wrk (2 threads, 32 connections, 3 s) measures requests per
second on each, with persistent connections and with "Connection: close".
Both servers listen on free loopback ports and are stopped by pid.  The bar:
tarvo reaches at least half of nginx's requests per second in both runs.

    bench/http/run.py [BINARY]      (default: build/tarvo)

Exits 1 when the bar is missed, 77 when wrk or nginx is missing.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BAR = 0.5
NGINX = "/usr/sbin/nginx"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, proc):
    while proc.poll() is None:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            continue
    return False


def wrk(port, close, path="/halo"):
    args = ["wrk", "-t2", "-c32", "-d3s"]
    if close:
        args += ["-H", "Connection: close"]
    out = subprocess.run(args + [f"http://127.0.0.1:{port}{path}"], capture_output=True, text=True,
                         timeout=60).stdout
    match = re.search(r"Requests/sec:\s+([\d.]+)", out)
    if not match:
        sys.exit(f"wrk gave no figure:\n{out}")
    return float(match.group(1))


def start_tarvo(binary, tmp):
    port = free_port()
    program = os.path.join(tmp, "halo.trv")
    with open(program, "w") as f:
        f.write(f'misal s = ServerHttp({port})\n'
                'tambah_rute(s, "GET", "/halo", fungsi(req) { kembalikan "halo" })\n'
                'jalankan(s)\n')
    env = dict(os.environ, TARVO_HTTP_BATAS_PERMINTAAN="0")
    proc = subprocess.Popen([binary, program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    return proc, port


HALO_LOCATION = 'location = /halo { default_type "text/html; charset=utf-8"; return 200 "halo"; }'


def start_nginx(tmp, server_body=HALO_LOCATION):
    port = free_port()
    conf = os.path.join(tmp, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""daemon off;
worker_processes auto;
pid {tmp}/nginx.pid;
error_log {tmp}/error.log;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    client_body_temp_path {tmp};
    proxy_temp_path {tmp};
    fastcgi_temp_path {tmp};
    uwsgi_temp_path {tmp};
    scgi_temp_path {tmp};
    server {{
        listen 127.0.0.1:{port};
        {server_body}
    }}
}}
""")
    proc = subprocess.Popen([NGINX, "-c", conf, "-p", tmp], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return proc, port


def measure(proc, port, name, path="/halo"):
    try:
        if not wait_for_port(port, proc):
            sys.exit(f"{name} did not start")
        return {close: wrk(port, close, path) for close in (False, True)}
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def binary_or_skip():
    """The tarvo binary to measure; exits 77 when wrk or nginx is missing."""
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tarvo"))
    if not shutil.which("wrk") or not os.path.exists(NGINX):
        print("skipped: wrk or nginx is not installed")
        sys.exit(77)
    return binary


def report(title, tarvo, nginx):
    """Prints both runs side by side and exits 1 when the bar is missed."""
    missed = False
    print(f"{title:<28}{'tarvo req/s':>14}{'nginx req/s':>14}{'ratio':>8}")
    for close, label in ((False, "keep-alive"), (True, "Connection: close")):
        ratio = tarvo[close] / nginx[close]
        missed |= ratio < BAR
        print(f"{label:<28}{tarvo[close]:>14.0f}{nginx[close]:>14.0f}{ratio:>8.2f}")
    print(f"bar: tarvo >= {BAR}x nginx: {'missed' if missed else 'met'}")
    sys.exit(1 if missed else 0)


def main():
    binary = binary_or_skip()
    with tempfile.TemporaryDirectory(prefix="tarvo-bench-http-") as tmp:
        tarvo = measure(*start_tarvo(binary, tmp), "tarvo")
        nginx = measure(*start_nginx(tmp), "nginx")
    report("http /halo", tarvo, nginx)


if __name__ == "__main__":
    main()
