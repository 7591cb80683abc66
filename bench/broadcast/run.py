"""The broadcast relay beside a node relay on the ws package: 16 clients, one
sends 20,000 texts, the time until every client has them all.  Bar: tarvo's
median at most 1.0x the peer's.  Exits 77 when node or the ws package is missing."""
import os
import shutil
import socket
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TARVO = os.path.join(HERE, "../../build/tarvo")
CLIENTS, MESSAGES, ROUNDS = 16, 20000, 3


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def measure(cmd, ready):
    port = free_port()
    server = subprocess.Popen([*cmd, str(port)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        for line in server.stdout:
            if ready in line:
                break
        run = subprocess.run(["node", "--experimental-websocket", os.path.join(HERE, "clients.js"),
                              f"ws://127.0.0.1:{port}/ws", str(CLIENTS), str(MESSAGES)],
                             capture_output=True, text=True, timeout=300)
        return float(run.stdout)
    finally:
        server.kill()
        server.wait()


def main():
    if not shutil.which("node") or not os.path.exists("/usr/share/nodejs/ws"):
        print("dilewati: node atau paket ws tidak terpasang")
        return 77
    ours = [measure([TARVO, "broadcast", "-p"], "Tekan Ctrl+C") for _ in range(ROUNDS)]
    theirs = [measure(["node", os.path.join(HERE, "peer_relay.js")], "ready") for _ in range(ROUNDS)]
    ratio = statistics.median(ours) / statistics.median(theirs)
    print(f"broadcast relay ({CLIENTS} klien, {MESSAGES} pesan): tarvo {statistics.median(ours):.3f}s, "
          f"node ws {statistics.median(theirs):.3f}s, rasio {ratio:.2f} (batas 1.00)")
    return 0 if ratio <= 1.0 else 1


if __name__ == "__main__":
    sys.exit(main())
