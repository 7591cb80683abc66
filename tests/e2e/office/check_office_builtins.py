#!/usr/bin/python3
"""Files the office builtins write from a Tarvo program, read back by
independent readers: qpdf, pdftoppm and zbarimg for the QR code PDF,
rsvg-convert and zbarimg for the SVG.  A check whose reader is not installed
skips (77).

usage: check_office_builtins.py TARVO CHECK    (CHECK: qr)
"""
import subprocess
import sys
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


CHECKS = {"qr": check_qr}


if __name__ == "__main__":
    sys.exit(office.main(CHECKS))
