#!/usr/bin/python3
"""Office records benchmark: 2,000 `office_docx_tambah_paragraf` calls on one
growing document (each call reads the document value as a record and hands a
new value back) against python3 doing the same step as a dict that goes
through `json.dumps` and `json.loads` once per paragraph.  The python peer
starts from the document and paragraph records that tarvo itself writes, so
both carry the same document.  The two alternate, BENCH_RUNS rounds (5 by
default); the line gives each median wall time and the ratio of the medians,
which should stay at or below 2.

usage: bench/office_records/run.py     (after ./dev build)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TARVO = os.path.join(ROOT, "build", "tarvo")
PEER = os.path.join(HERE, "peer_json.py")
RUNS = int(os.environ.get("BENCH_RUNS", "5"))
STEPS = 2_000
LIMIT = 2.0

PROGRAM = f"""misal d = office_buat_docx("Laporan Bulanan")
misal i = 0
selama i < {STEPS} {{
    d = office_docx_tambah_paragraf(d, f"Paragraf nomor {{i}} dari laporan bulanan", i % 2 == 0, salah, 11)
    i = i + 1
}}
cetak(panjang(d["elements"]))
"""

TEMPLATES = """misal d = office_buat_docx("Laporan Bulanan")
cetak(ke_json(d))
cetak(ke_json(office_docx_tambah_paragraf(d, "x", benar, salah, 11)["elements"][0]))
"""


def run(cmd):
    start = time.perf_counter()
    proc = subprocess.run(cmd, capture_output=True)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{cmd[0]} gagal: {proc.stderr.decode(errors='replace').strip()}")
    return elapsed, proc.stdout.decode()


def main():
    if not os.path.exists(TARVO):
        sys.exit("office_records: build/tarvo belum dibangun (./dev build)")
    with tempfile.TemporaryDirectory() as tmp:
        program, templates = os.path.join(tmp, "bench.trv"), os.path.join(tmp, "templates.trv")
        with open(program, "w") as f:
            f.write(PROGRAM)
        with open(templates, "w") as f:
            f.write(TEMPLATES)
        document, paragraph = run([TARVO, templates])[1].splitlines()
        doc_file, para_file = os.path.join(tmp, "document.json"), os.path.join(tmp, "paragraph.json")
        with open(doc_file, "w") as f:
            f.write(document)
        with open(para_file, "w") as f:
            f.write(paragraph)
        mine, theirs = [], []
        for _ in range(RUNS):
            elapsed, out = run([TARVO, program])
            if out.strip() != str(STEPS):
                sys.exit(f"office_records: tarvo mencetak {out.strip()!r}, bukan {STEPS}")
            mine.append(elapsed)
            elapsed, out = run([sys.executable, PEER, doc_file, para_file, str(STEPS)])
            if out.strip() != str(STEPS):
                sys.exit(f"office_records: python3 mencetak {out.strip()!r}, bukan {STEPS}")
            theirs.append(elapsed)
    a, b = statistics.median(mine), statistics.median(theirs)
    ratio = a / b
    verdict = "ok" if ratio <= LIMIT else f"MELEBIHI {LIMIT}"
    print(f"office_records ({STEPS} paragraf pada satu dokumen, median dari {RUNS} putaran bergantian): "
          f"tarvo {a:.3f}s, python3 json {b:.3f}s, rasio {ratio:.3f} ({verdict})")
    return 0 if ratio <= LIMIT else 1


if __name__ == "__main__":
    sys.exit(main())
