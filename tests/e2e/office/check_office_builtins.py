#!/usr/bin/python3
"""Files the office builtins write from a Tarvo program, read back by
independent readers: qpdf, pdftoppm and zbarimg for the QR code PDF,
rsvg-convert and zbarimg for the SVG, python's zipfile and XML parser and
epubcheck for the EPUB book.  A check whose reader is not installed skips
(77).

usage: check_office_builtins.py TARVO CHECK    (CHECK: qr, epub)
"""
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from e2e_support import expect, need  # noqa: E402

import check_office as office  # noqa: E402


def run_program(tarvo, tmp, source):
    """Runs the program in `tmp`; its output."""
    program = tmp / "program.trv"
    program.write_text(source, encoding="utf-8")
    proc = subprocess.run([tarvo, program.name], capture_output=True, cwd=tmp)
    expect(proc.returncode == 0, f"program keluar {proc.returncode}: {proc.stderr.decode(errors='replace')}")
    return proc.stdout.decode()


QR_DATA = "https://contoh.id/verifikasi?dok=SK-2026/041&ttd=Budi"


def decoded(png):
    return office.run(["zbarimg", "-q", "--raw", "-Sbinary", png]).stdout.removesuffix(b"\n").decode()


def check_qr(tarvo, tmp):
    need("qpdf", "pdftoppm", "pdftotext", "rsvg-convert", "zbarimg")
    run_program(tarvo, tmp, f'misal data = "{QR_DATA}"\n'
                            'office_buat_qrcode_pdf(data, "qr.pdf")\n'
                            'tulis_berkas("qr.svg", office_buat_qrcode_svg(data))\n')
    office.run(["qpdf", "--check", tmp / "qr.pdf"])
    text = office.text_of(["pdftotext", tmp / "qr.pdf", "-"])
    expect("QR Code Verifikasi Resmi" in text, f"pdftotext: {text!r}")
    office.run(["pdftoppm", "-r", "150", "-png", "-singlefile", tmp / "qr.pdf", tmp / "pdf"])
    expect(decoded(tmp / "pdf.png") == QR_DATA, f"QR di PDF: {decoded(tmp / 'pdf.png')!r}")
    office.run(["rsvg-convert", "-o", tmp / "svg.png", tmp / "qr.svg"])
    expect(decoded(tmp / "svg.png") == QR_DATA, f"QR di SVG: {decoded(tmp / 'svg.png')!r}")


BOOK = """Kata pengantar & terima kasih.

# Satu

Paragraf **tebal**, *miring* dan [tautan](https://contoh.id/?a=1&b=2).

- [x] selesai
- [ ] belum

| Nama | Nilai |
|:---:|---:|
| A<B | 1 |

```python
if a < b: pass
```

# Dua & Tiga

> kutipan
"""


def epubcheck_command():
    """Debian installs epubcheck as its jar, which starts only where the
    system runs jars directly; java runs it everywhere."""
    need("epubcheck")
    program = os.path.realpath(shutil.which("epubcheck"))
    if not program.endswith(".jar"):
        return [program]
    need("java")
    return ["java", "-jar", program]


def check_epub(tarvo, tmp):
    source = BOOK.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    run_program(tarvo, tmp, f'office_buat_epub("Buku", "Penulis", "{source}", "buku.epub")\n')
    path = tmp / "buku.epub"
    with zipfile.ZipFile(path) as book:
        first = book.infolist()[0]
        expect(first.filename == "mimetype" and first.compress_type == zipfile.ZIP_STORED,
               f"entri pertama {first.filename} metode {first.compress_type}")
        expect(book.read("mimetype") == b"application/epub+zip", f"mimetype {book.read('mimetype')!r}")
        names = book.namelist()
        expect(names == ["mimetype", "META-INF/container.xml", "OEBPS/style.css", "OEBPS/toc.xhtml",
                         "OEBPS/chapter_1.xhtml", "OEBPS/chapter_2.xhtml", "OEBPS/chapter_3.xhtml",
                         "OEBPS/content.opf"], f"entri {names}")
        opf = book.read("OEBPS/content.opf").decode()
        expect("urn:uuid:tarvo-78dde6e4-a96d-4a21-8b9f-20261009a7b3" in opf, "pengenal buku tidak ada di content.opf")
        for name in names:
            if name.endswith((".xhtml", ".opf", ".xml")):
                try:
                    ElementTree.fromstring(book.read(name))
                except ElementTree.ParseError as error:
                    raise office.Failure(f"{name} bukan XML yang sah: {error}")
        toc = book.read("OEBPS/toc.xhtml").decode()
        for title in ["Bab 1", "Satu", "Dua &amp; Tiga"]:
            expect(f">{title}</a>" in toc, f"daftar isi tanpa {title!r}")
    checked = subprocess.run(epubcheck_command() + [path], capture_output=True)
    expect(checked.returncode == 0, f"epubcheck keluar {checked.returncode}: "
           f"{(checked.stdout + checked.stderr).decode(errors='replace')[-2000:]}")


CHECKS = {"qr": check_qr, "epub": check_epub}


if __name__ == "__main__":
    sys.exit(office.main(CHECKS))
