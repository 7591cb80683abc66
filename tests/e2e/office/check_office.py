#!/usr/bin/python3
"""End-to-end checks of the office output: office_probe writes the files,
independent readers (qpdf, poppler's pdfinfo, pdftotext and pdftoppm, zbar's
zbarimg; python's zipfile, openpyxl, xmllint and LibreOffice for archives and
workbooks) read them back.  A check whose reader is not installed skips (77).

usage: check_office.py OFFICE_PROBE CHECK
"""
import json
import re
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from e2e_support import SKIP, Failure, expect, need  # noqa: E402

FOOTER = "Dokumen Resmi VivazErarev - Kedaulatan Data Lokal"


def run(args, ok=True):
    proc = subprocess.run(args, capture_output=True)
    if ok and proc.returncode != 0:
        raise Failure(f"{args} keluar dengan {proc.returncode}: {proc.stderr.decode(errors='replace')}")
    return proc


def text_of(args):
    return run(args).stdout.decode()


def expected_new_document(title):
    """The bytes of a new one-page A4 document, built from the file layout
    independently of the writer; the creation date is left as YYYYMMDDHHMMSS."""
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>\n",
        "<< /Type /Pages /Kids [ 8 0 R ] /Count 1 /MediaBox [ 0 0 595.28 841.89 ] >>\n",
    ]
    for font in ["Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Courier", "Helvetica-BoldOblique"]:
        objects.append(f"<< /Type /Font /Subtype /Type1 /BaseFont /{font} /Encoding /WinAnsiEncoding >>\n")
    objects.append("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R "
                   "/F4 6 0 R /F5 7 0 R >> >> /Contents 9 0 R >>\n")
    content = (f"q 0.4 0.5 0.6 rg BT /F1 8 Tf 1 0 0 1 50 806.89 Tm ({title}) Tj ET 0.5 w 0.8 0.8 0.8 RG "
               "50 799.89 m 545.28 799.89 l S Q\n"
               f"q 0.5 0.5 0.5 rg BT /F1 8 Tf 1 0 0 1 50 35 Tm ({FOOTER}) Tj ET BT 1 0 0 1 445.28003 35 Tm "
               "(Halaman 1 dari 1) Tj ET 0.5 w 0.8 0.8 0.8 RG 50 45 m 545.28 45 l S Q\n")
    objects.append(f"<< /Length {len(content)} >>\nstream\n{content}endstream\n")
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}endobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode()
    out += (f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R /Info << /Title ({title}) /Author (Tarvo Office "
            "Suite) /Producer (Tarvo PDF Engine v0.1.0 Enterprise) /CreationDate (D:YYYYMMDDHHMMSSZ) >> >>\n"
            f"startxref\n{xref}\n%%EOF\n").encode()
    return out


def check_pdf_new(probe, tmp):
    need("qpdf", "pdftotext")
    out = tmp / "baru.pdf"
    run([probe, "pdf-new", "Laporan Uji", out])
    data = out.read_bytes()
    expect(len(data) == 1588, f"panjang berkas {len(data)}, bukan 1588")
    date = re.search(rb"/CreationDate \(D:(\d{14})Z\)", data)
    expect(date is not None, "tanggal pembuatan tidak berbentuk D:{14 angka}Z")
    expect(data.replace(date.group(1), b"YYYYMMDDHHMMSS") == expected_new_document("Laporan Uji"),
           "berkas berbeda dari tata letak yang diharapkan")
    expect(data.index(b"1 0 obj") == 15, "objek 1 tidak di offset 15")
    expect(b"<< /Length 324 >>" in data and b"445.28003 35 Tm" in data, "isi halaman tidak sesuai")
    run(["qpdf", "--check", out])
    lines = [l for l in text_of(["pdftotext", out, "-"]).splitlines() if l.strip()]
    expect(lines == ["Laporan Uji", FOOTER, "Halaman 1 dari 1"], f"pdftotext: {lines}")


def check_pdf_text(probe, tmp):
    need("qpdf", "pdfinfo", "pdftotext")
    out = tmp / "teks.pdf"
    run([probe, "pdf-text", "Kafé Ñ", "Kafé (a) \\ b • € ✅ selesai – akhir", out])
    run(["qpdf", "--check", out])
    info = text_of(["pdfinfo", out])
    expect(re.search(r"^Title:\s+Kafé Ñ$", info, re.M), f"pdfinfo: {info}")
    shown = text_of(["pdftotext", out, "-"]).splitlines()
    expect("Kafé (a) \\ b • € [OK] selesai - akhir" in shown, f"pdftotext: {shown}")
    extracted = text_of([probe, "pdf-extract", out])
    expect(extracted == "Kafé Ñ \n" + FOOTER + " \nHalaman 1 dari 1 \nKafé (a) \\ b • € [OK]  selesai  -  akhir\n",
           f"pdf-extract: {extracted!r}")


def check_pdf_table(probe, tmp):
    need("qpdf", "pdfinfo", "pdftotext")
    out = tmp / "tabel.pdf"
    run([probe, "pdf-table", out])
    run(["qpdf", "--check", out])
    expect(re.search(r"^Pages:\s+2$", text_of(["pdfinfo", out]), re.M), "bukan dua halaman")
    for page, numbers in [(1, range(1, 35)), (2, range(35, 61))]:
        lines = text_of(["pdftotext", "-raw", "-f", str(page), "-l", str(page), out, "-"]).splitlines()
        # The watermark is set diagonally, so the reader gives it one letter a line.
        expect("".join(lines[:7]) == "RAHASIA", f"halaman {page}: tanda air tidak ada: {lines[:8]}")
        expect(lines.count("No Nama Kota") == 1, f"halaman {page}: kepala tabel tidak tepat sekali")
        rows = [l for l in lines if re.fullmatch(r"\d+ Pelanggan \d+ Bandung", l)]
        expect(rows == [f"{i} Pelanggan {i} Bandung" for i in numbers], f"halaman {page}: baris {rows}")
    doc = json.loads(text_of(["qpdf", "--json", out]))
    objects = doc["qpdf"][1]
    uris = []
    for page in doc["pages"]:
        for annot in objects["obj:" + page["object"]]["value"].get("/Annots", []):
            uris.append(annot["/A"]["/URI"].removeprefix("u:"))
    expect(uris == [f"https://contoh.id/{i}" for i in range(1, 61)], f"tautan: {uris}")
    outline = [(o["title"], o["destpageposfrom1"]) for o in doc["outlines"]]
    expect(outline == [("Awal", 1), ("Akhir", 2)], f"kerangka: {outline}")


QR_PAYLOADS = [
    ("Halo Tarvo!", "1 21"),
    ("Kafé, Jalan Braga No. 7 A", "2 25"),
    ("https://contoh.id/q?id=1234", "3 29"),
    ("Tarvo — kode QR uji: ñ, é, ü " + "x" * 28, "4 33"),
    ("Data lokal, kedaulatan penuh: " + "0123456789" * 5 + "abcd", "5 37"),
    ("Sertifikat ujian № 42 — " + "QRDATA" * 13, "6 41"),
]


def check_qr(probe, tmp):
    need("pdftoppm", "rsvg-convert", "zbarimg")
    sizes = [len(p.encode()) for p, _ in QR_PAYLOADS]
    expect(sizes == [11, 26, 27, 62, 84, 106], f"panjang muatan uji {sizes}")
    for n, (payload, shown) in enumerate(QR_PAYLOADS):
        pdf, svg = tmp / f"qr{n}.pdf", tmp / f"qr{n}.svg"
        for verb, out in (("qr", pdf), ("qr-svg", svg)):
            printed = text_of([probe, verb, payload, out]).strip()
            expect(printed == shown, f"{verb} {len(payload.encode())} byte: {printed!r}, bukan {shown!r}")
        run(["pdftoppm", "-r", "150", "-png", "-singlefile", pdf, tmp / f"qr{n}"])
        run(["rsvg-convert", "-o", tmp / f"qr{n}-svg.png", svg])
        for png in (f"qr{n}.png", f"qr{n}-svg.png"):
            decoded = run(["zbarimg", "-q", "--raw", "-Sbinary", tmp / png]).stdout
            expect(decoded.removesuffix(b"\n") == payload.encode(), f"{png}: zbarimg membaca {decoded!r}")
    proc = run([probe, "qr", "x" * 107, tmp / "besar.pdf"], ok=False)
    expect(proc.returncode == 1 and proc.stderr.decode() ==
           "Panjang data (107 byte) melebihi kapasitas maksimum QR Code Versi 6\n", f"107 byte: {proc.stderr!r}")


EXTRACT_CASES = [
    (b"%PDF-1.7\nBT /F1 9 Tf (\\101\\351\\200\\2258) Tj ET\n%%EOF\n", "A\u00e9\u20ac\u20228"),
    (b"%PDF-1.7\nBT [(Halo) -120 (dunia) 30 (\\(kecil\\))] TJ ET\n", "Halo dunia (kecil)"),
    (b"%PDF-1.7\ntrailer << /Title (Uji BT (x)) /Author (a ET b) >>\nBT (isi) Tj ET\n", "isi"),
    (b"sampah di depan %PDF-1.4\nBT (/BTX) Tj 1ET ET\n", "/BTX"),
]


def check_pdf_extract(probe, tmp):
    for n, (data, want) in enumerate(EXTRACT_CASES):
        path = tmp / f"buatan{n}.pdf"
        path.write_bytes(data)
        got = text_of([probe, "pdf-extract", path])
        expect(got == want + "\n", f"{data!r}: {got!r}")
    path = tmp / "bukan.pdf"
    path.write_bytes(b"hanya teks biasa\n")
    proc = run([probe, "pdf-extract", path], ok=False)
    expect(proc.returncode == 1 and proc.stderr.decode() ==
           "Bukan berkas PDF yang valid (magic header %PDF tidak ditemukan)\n", f"tanpa %PDF: {proc.stderr!r}")


FORMULA_CASES = [
    ("100\n200\n300", [
        ("=SUM(A1:A3)", "600"), ("=2*3+1", "7"), ("=8/2/2", "2"), ("=A1*-2", "-200"),
        ("=SUM(A1:A2)+SUM(A2:A3)", "800"), ('=IF(A1,"ya","tidak")', "ya"), ('=A1&"-"&A2', "100-200"),
        ("=1/0+1", "#DIV/0!"), ("=A1/C9", "#DIV/0!"), ('=LEN("é")', "1"), ("=A1>A2", "false"),
        ("=ROUND(2.675,2)", "2.68"), ("=PMT(0.01,12,1000)", "-88.85"),
    ]),
    ("2\n=A1*3", [("=A2+1", "7")]),
    ("apel,5\njeruk,7\nmangga,9", [('=VLOOKUP("jeruk",A1:B3,2)*2', "14")]),
]
FORMULA_ERRORS = [
    ("100\n200\n300", "=FOO(1)", "Rumus tidak didukung: =FOO(1)"),
    ("100\n200\n300", "=SUM(1,2)", "Format referensi sel salah: 1"),
    ("=A2\n=A1", "=A1", "Referensi melingkar pada sel A1"),
]


def check_formula(probe, tmp):
    for csv, cases in FORMULA_CASES:
        for formula, want in cases:
            got = text_of([probe, "formula", formula, csv])
            expect(got == want + "\n", f"{formula} atas {csv!r}: {got!r}, bukan {want!r}")
    for csv, formula, want in FORMULA_ERRORS:
        proc = run([probe, "formula", formula, csv], ok=False)
        expect(proc.returncode == 1 and proc.stdout == b"" and proc.stderr.decode() == want + "\n",
               f"{formula} atas {csv!r}: {proc.returncode} {proc.stderr!r}")


GRADES_CSV = ('Nama,Nilai,Lulus,Catatan\n'
              'Ani,90,TRUE,"baik, rajin"\n'
              'Budi,75.5,false,R&D <tim>\n'
              'Total,=SUM(B2:B3),"  spasi  "\n')
GRADES_TITLE = "Nilai & <Ujian>"


def grades_workbook(probe, tmp):
    csv = tmp / "nilai.csv"
    csv.write_text(GRADES_CSV)
    out = tmp / "nilai.xlsx"
    run([probe, "csv-xlsx", GRADES_TITLE, csv, out])
    return out


def check_csv_xlsx(probe, tmp):
    need("xmllint")
    try:
        import openpyxl
    except ImportError:
        print("dilewati: python3-openpyxl tidak terpasang")
        sys.exit(SKIP)
    out = grades_workbook(probe, tmp)
    with zipfile.ZipFile(out) as z:
        expect(z.testzip() is None, "arsip rusak")
        names = z.namelist()
        expect(names == ["[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                         "xl/worksheets/sheet1.xml", "docProps/core.xml", "docProps/app.xml"], f"bagian: {names}")
        for n, name in enumerate(names):
            part = tmp / f"bagian{n}.xml"
            part.write_bytes(z.read(name))
            run(["xmllint", "--noout", part])
    book = openpyxl.load_workbook(out)
    expect(book.sheetnames == ["Sheet1"], f"lembar: {book.sheetnames}")
    expect(book.properties.title == GRADES_TITLE, f"judul: {book.properties.title!r}")
    expect(book.properties.creator == "Tarvo Office Suite", f"pembuat: {book.properties.creator!r}")
    rows = [list(r) for r in book["Sheet1"].iter_rows(values_only=True)]
    want = [["Nama", "Nilai", "Lulus", "Catatan"],
            ["Ani", 90, True, "baik, rajin"],
            ["Budi", 75.5, False, "R&D <tim>"],
            ["Total", "=SUM(B2:B3)", "  spasi  ", None]]
    expect(rows == want, f"isi: {rows}")
    expect([type(v) for v in rows[2][1:3]] == [float, bool], f"jenis nilai: {rows[2]}")


def check_xlsx_office(probe, tmp):
    need("soffice")
    out = grades_workbook(probe, tmp)
    # A profile of its own: the suite never touches the user's, and two
    # checks running at once do not wait for each other's lock.
    run(["soffice", f"-env:UserInstallation=file://{tmp}/profil", "--headless", "--convert-to", "csv",
         "--outdir", tmp / "csv", out])
    lines = (tmp / "csv" / "nilai.csv").read_text().splitlines()
    expect(lines[3].split(",")[:2] == ["Total", "165.5"], f"soffice: {lines}")
    expect(lines[1] == 'Ani,90,TRUE,"baik, rajin"', f"soffice: {lines}")


def check_zip(probe, tmp):
    (tmp / "laporan_é.txt").write_bytes(b"abc")
    (tmp / "b.txt").write_bytes(b"")
    out = tmp / "paket.zip"
    proc = subprocess.run([probe, "zip-pack", out, "laporan_é.txt", "b.txt"], cwd=tmp, capture_output=True)
    expect(proc.returncode == 0, f"zip-pack: {proc.stderr!r}")
    with zipfile.ZipFile(out) as z:
        infos = [(i.filename, i.date_time, i.file_size, i.compress_type) for i in z.infolist()]
        stamp = (2026, 7, 14, 9, 25, 2)
        expect(infos == [("laporan_é.txt", stamp, 3, 0), ("b.txt", stamp, 0, 0)], f"zipfile: {infos}")
        expect(z.testzip() is None, "testzip menemukan entri rusak")
        expect(z.read("laporan_é.txt") == b"abc", "isi laporan")
    listed = text_of([probe, "zip-list", out])
    expect(listed == "laporan_é.txt\t3\nb.txt\t0\n", f"zip-list: {listed!r}")

    # python writing to a stream it cannot seek: deflated entries whose sizes
    # follow the data in descriptors.
    class Stream:
        def __init__(self):
            self.data = bytearray()

        def write(self, b):
            self.data += b
            return len(b)

        def tell(self):
            return len(self.data)

        def flush(self):
            pass

    stream = Stream()
    with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("a.txt", "halo " * 1000)
        z.writestr("folder/kosong.txt", "")
        with z.open("c.bin", "w") as f:
            f.write(bytes(range(256)) * 10)
    streamed = tmp / "python.zip"
    streamed.write_bytes(bytes(stream.data))
    with zipfile.ZipFile(streamed) as z:
        expect(all(i.flag_bits & 8 and i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist()),
               "python tidak menulis deskriptor data")
    listed = text_of([probe, "zip-list", streamed])
    expect(listed == "a.txt\t5000\nfolder/kosong.txt\t0\nc.bin\t2560\n", f"zip-list python: {listed!r}")

    truncated = tmp / "terpotong.zip"
    truncated.write_bytes(out.read_bytes()[:40])
    proc = run([probe, "zip-list", truncated], ok=False)
    expect(proc.returncode == 1 and proc.stderr.decode() == "Arsip ZIP terpotong pada offset 0\n",
           f"terpotong: {proc.stderr!r}")


CHECKS = {
    "pdf-new": check_pdf_new,
    "pdf-text": check_pdf_text,
    "pdf-table": check_pdf_table,
    "qr": check_qr,
    "pdf-extract": check_pdf_extract,
    "formula": check_formula,
    "csv-xlsx": check_csv_xlsx,
    "xlsx-office": check_xlsx_office,
    "zip": check_zip,
}


def main(checks=CHECKS):
    probe, check = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        try:
            checks[check](probe, Path(tmp))
        except Failure as failure:
            print(f"GAGAL {check}: {failure}")
            return 1
    print(f"lulus {check}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
