#!/usr/bin/env python3
"""Markdown laid out as PDF by office_probe md-pdf, read back with qpdf and poppler."""
import json
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

BOOK = """# Buku Uji

[TOC]

## Bab 1 Pendahuluan

Paragraf pertama.

```python
x = 'it\\'s' # catatan
```

| Kota | Jumlah |
|---|---|
| Bandung | 12 |

## Bab 2 Metode

```mermaid
pie title Anggaran
"Gaji" : 3
"Sewa" : 1
```

```mermaid
graph TD
A[Mulai] --> B{Cek}
B --> C[Selesai]
```
"""

SHORT = "# Judul\n\nPengantar.\n\n## Bab A\n\nIsi.\n"


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def page(pdf, n):
    return " ".join(run("pdftotext", "-f", str(n), "-l", str(n), "-layout", str(pdf), "-").split())


def render(probe, tmp, name, text):
    md = tmp / f"{name}.md"
    md.write_text(text, encoding="utf-8")
    pdf = tmp / f"{name}.pdf"
    run(probe, "md-pdf", str(md), str(pdf))
    run("qpdf", "--check", str(pdf))
    return pdf


def pages_of(pdf):
    info = run("pdfinfo", str(pdf))
    fields = dict(line.split(":", 1) for line in info.splitlines() if ":" in line)
    return int(fields["Pages"]), fields["Title"].strip()


def toc_entry(toc, title, until):
    """The page number after the entry's dot leader."""
    rest = toc.split(title, 1)[1].split(until, 1)[0].split()
    if not rest or set(rest[0]) != {"."}:
        return None
    return rest[-1]


def expect(cond, what):
    if not cond:
        print("GAGAL:", what)
        sys.exit(1)


def main():
    probe = sys.argv[1]
    for tool in ("qpdf", "pdfinfo", "pdftotext"):
        if not shutil.which(tool):
            print(f"lewati: {tool} tidak terpasang")
            sys.exit(77)
    with tempfile.TemporaryDirectory() as d:
        tmp = Path(d)
        pdf = render(probe, tmp, "buku", BOOK)
        expect(pages_of(pdf) == (5, "Buku Uji"), f"pdfinfo {pages_of(pdf)}")
        toc = page(pdf, 2)
        expect("DAFTAR ISI" in toc and "Buku Uji DAFTAR" in toc, toc)
        expect(toc_entry(toc, "Bab 1 Pendahuluan", "Bab 2") == "3", toc)
        expect(toc_entry(toc, "Bab 2 Metode", "Dokumen") == "5", toc)
        p3 = page(pdf, 3)
        for want in ("Bab 1 Pendahuluan", "Paragraf pertama.", "KODE (PYTHON)", "x = 'it\\'s' # catatan", "Bandung 12"):
            expect(want in p3, f"halaman 3 tanpa {want!r}: {p3}")
        p4 = page(pdf, 4)
        expect(p4.startswith("Buku Uji Dokumen") and "Halaman 4 dari 5" in p4, f"halaman 4: {p4}")
        p5 = page(pdf, 5)
        for want in ("Bab 2 Metode", "DIAGRAM LINGKARAN: Anggaran", "75%", "25%", "75.0% (3.0)", "25.0% (1.0)",
                     "Mulai", "Cek", "Selesai"):
            expect(want in p5, f"halaman 5 tanpa {want!r}: {p5}")
        outline = json.loads(run("qpdf", "--json", str(pdf)))["outlines"]
        got = [(o["title"], o["destpageposfrom1"]) for o in outline]
        expect(got == [("Buku Uji", 1), ("Bab 1 Pendahuluan", 3), ("Bab 2 Metode", 5)], f"outline {got}")

        pdf = render(probe, tmp, "pendek", SHORT)
        expect(pages_of(pdf)[0] == 3, f"pdfinfo {pages_of(pdf)}")
        toc = page(pdf, 2)
        expect("DAFTAR ISI" in toc and toc_entry(toc, "Bab A", "Dokumen") == "3", toc)
    print("ok")


if __name__ == "__main__":
    main()
