#!/usr/bin/env python3
"""Studio search benchmark: POST /api/search over a generated tree of 2,000
text files (40 MB) holding 100 hits, against `grep -rniF` on the same tree in
the same run.  The Studio listens on a free loopback port and is stopped by
its pid.  Each side runs five times; the medians are compared.  Bar: the
Studio's time at most 2.5x grep's.

    bench/studio_search/run.py [BINARY]      (default: build/tarvo)

Exits 1 when the bar is missed, 77 when grep is missing."""
import http.client
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from studio_support import running_studio  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FILES, FILE_BYTES, HITS, ROUNDS = 2000, 20_000, 100, 5
BAR = 2.5
QUERY = "JarumEmas"


def make_tree(root):
    words = ["misal", "fungsi", "kembalikan", "cetak", "nilai", "hasil", "daftar", "jika", "lainnya", "selama"]
    rng = random.Random(7)
    with_hit = set(rng.sample(range(FILES), HITS))
    for i in range(FILES):
        folder = os.path.join(root, f"modul{i % 40:02d}")
        os.makedirs(folder, exist_ok=True)
        lines, size = [], 0
        while size < FILE_BYTES:
            line = " ".join(rng.choice(words) for _ in range(12))
            lines.append(line)
            size += len(line) + 1
        if i in with_hit:
            lines[len(lines) // 2] = "    misal jarumemas = 1;"
        with open(os.path.join(folder, f"berkas{i:04d}.trv"), "w") as f:
            f.write("\n".join(lines) + "\n")


def timed(action):
    times = []
    for _ in range(ROUNDS):
        started = time.perf_counter()
        action()
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tarvo"))
    if not shutil.which("grep"):
        print("skipped: grep is not installed")
        sys.exit(77)
    with tempfile.TemporaryDirectory(prefix="tarvo-bench-search-") as tmp:
        make_tree(os.path.join(tmp, "workspace"))
        with running_studio(binary, tmp) as (port, headers):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)

            def studio_search():
                connection.request("POST", "/api/search", body=json.dumps({"q": QUERY}), headers=headers)
                reply = json.loads(connection.getresponse().read())
                if reply["total"] != HITS:
                    sys.exit(f"studio found {reply['total']} hits")

            def grep_search():
                out = subprocess.run(["grep", "-rniF", QUERY, "workspace"], cwd=tmp, capture_output=True, text=True)
                if out.stdout.count("\n") != HITS:
                    sys.exit("grep found another number of hits")

            studio_search()  # the tree into the page cache
            tarvo = timed(studio_search)
            grep = timed(grep_search)
    ratio = tarvo / grep
    print(f"{'studio POST /api/search':<28}{'tarvo ms':>12}{'grep ms':>12}{'ratio':>8}")
    print(f"{'40 MB, 2000 files, 100 hits':<28}{tarvo * 1000:>12.1f}{grep * 1000:>12.1f}{ratio:>8.2f}")
    print(f"bar: tarvo <= {BAR}x grep: {'met' if ratio <= BAR else 'missed'}")
    sys.exit(0 if ratio <= BAR else 1)


if __name__ == "__main__":
    main()
