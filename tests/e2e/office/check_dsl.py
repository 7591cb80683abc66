#!/usr/bin/python3
"""End-to-end checks of the office editor's languages: office_probe reads a
document, spreadsheet, slide or PDF text on stdin and prints its view;
independent readers (xmllint for the HTML and the SVG charts, python's json
for the views, openpyxl for the XLSX package) take the results.  A check whose
reader is not installed skips (77).

usage: check_dsl.py OFFICE_PROBE CHECK
"""
import json
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from e2e_support import Failure, expect, need  # noqa: E402
from check_office import main  # noqa: E402


def probe_run(probe, args, text):
    return subprocess.run([probe, *args], input=text.encode(), capture_output=True)


def probe_out(probe, args, text):
    proc = probe_run(probe, args, text)
    if proc.returncode != 0:
        raise Failure(f"{args} keluar dengan {proc.returncode}: {proc.stderr.decode(errors='replace')}")
    return proc.stdout.decode()


def probe_fails(probe, args, text, message):
    proc = probe_run(probe, args, text)
    expect(proc.returncode == 1, f"{args}: keluar dengan {proc.returncode}, bukan 1")
    expect(proc.stderr.decode() == message + "\n", f"{args}: stderr {proc.stderr!r}")
    expect(proc.stdout == b"", f"{args}: stdout tidak kosong")


def probe_json(probe, args, text):
    return json.loads(probe_out(probe, args, text))


def html_clean(html, tmp):
    """xmllint reads the fragment inside a page without a word on stderr."""
    page = tmp / "halaman.html"
    page.write_text(f"<!DOCTYPE html>\n<html><head><meta charset='utf-8'><title>t</title></head><body>\n{html}"
                    "</body></html>\n")
    proc = subprocess.run(["xmllint", "--html", "--noout", page], capture_output=True)
    expect(proc.returncode == 0 and proc.stderr == b"", f"xmllint --html: {proc.stderr.decode()}")


def svg_clean(svg, tmp):
    path = tmp / "grafik.svg"
    path.write_text(svg)
    proc = subprocess.run(["xmllint", "--noout", path], capture_output=True)
    expect(proc.returncode == 0 and proc.stderr == b"", f"xmllint: {proc.stderr.decode()}")


TOC = ('<div class="doc-toc" contenteditable="false">\n'
       '  <div class="doc-toc-header">\n'
       '    <span class="doc-toc-title">DAFTAR ISI</span>\n'
       '    <button type="button" class="doc-toc-update-btn" onclick="DuvudoVade.updateTableOfContents()" '
       'title="Perbarui nomor halaman &amp; judul">⟳ Perbarui Daftar Isi</button>\n'
       '  </div>\n'
       '  <div class="doc-toc-list">\n'
       '{entries}'
       '  </div>\n'
       '</div>\n'
       '<p><br></p>\n')
TITLE = '<h1 class="doc-main-title" style="text-align:center; margin-bottom: 24px;">{}</h1>\n'

DOC_TEXT = """// Tarvo-Lang Raverazad Document DSL
dokumen {
    judul: "Kajian <A & B>",
    daftar_isi: benar,
    bab("Bab 1: Pendahuluan")
    paragraf("Teks **tebal** dan *miring*, `kode` serta $x^2$ dengan < & \\" ' ok")
    catatan_kaki("Sumber 'utama' ok")
    subbab("!!!")
    bab("Bab 2")
    tabel(kolom: [Nama, Nilai])
        baris: ["a<b", "1"]
    )
    tabel(judul: "Kosong")
    }
}
"""


def entry(level, anchor, text):
    return (f'    <a class="toc-item level-{level}" href="#{anchor}" onclick="event.preventDefault(); '
            f"document.getElementById('{anchor}')?.scrollIntoView({{behavior:'smooth', block:'center'}});\">"
            f'<span class="toc-title-text">{text}</span><span class="toc-dots"></span>'
            '<span class="toc-page-num">1</span></a>\n')


def check_doc_html(probe, tmp):
    need("xmllint")
    empty = probe_out(probe, ["doc-html"], "")
    expect(empty == TITLE.format("Dokumen Tarvo-Lang") + TOC.format(entries=""), f"dokumen kosong: {empty!r}")
    html_clean(empty, tmp)
    off = probe_out(probe, ["doc-html"], "daftar_isi: salah\n")
    expect(off == TITLE.format("Dokumen Tarvo-Lang"), f"tanpa daftar isi: {off!r}")

    html = probe_out(probe, ["doc-html"], DOC_TEXT)
    html_clean(html, tmp)
    entries = (entry(1, "bab-1-pendahuluan", "1. Bab 1: Pendahuluan") + entry(2, "heading-ref-3", "!!!")
               + entry(1, "bab-2", "2. Bab 2"))
    expect(html.startswith(TITLE.format("Kajian &lt;A &amp; B&gt;") + TOC.format(entries=entries)),
           f"judul dan daftar isi: {html!r}")
    expect('<h1 id="bab-1-pendahuluan" style="margin-top:20px; margin-bottom:10px;">Bab 1: Pendahuluan</h1>\n'
           in html, "judul bab tanpa nomor")
    expect('<h2 id="heading-ref-3" ' in html, "id heading-ref-3")
    paragraph = ('<p style="text-align:justify; line-height:1.6; margin-bottom:12px;">Teks <strong>tebal</strong> '
                 'dan <em>miring</em>, <code style="background:#f1f5f9; padding:2px 4px; border-radius:3px;">kode'
                 '</code> serta <span class="equation-inline" style="font-style:italic;">$x^2$</span> dengan '
                 '&lt; &amp; \\&quot; &#39; ok<sup class="doc-footnote-ref" data-note-num="1"><a href="#footnote-1">'
                 '[1]</a></sup>&nbsp;</p>\n')
    expect(paragraph in html, f"paragraf: {html!r}")
    expect(html.count("<thead>") == 1 and "<th style=\"padding:8px; border:1px solid #cbd5e1; "
           "text-align:center;\">Nama</th>" in html, "thead hanya untuk tabel berkolom")
    expect("<td style=\"padding:6px; border:1px solid #cbd5e1;\">a&lt;b</td>" in html, "sel tabel")
    expect('<p style="font-weight:bold; margin-top:16px; margin-bottom:6px;">Kosong</p>\n<table border="1" '
           'style="width:100%; border-collapse:collapse; margin-bottom:16px;">\n  <tbody>\n  </tbody>\n</table>\n'
           in html, "tabel tanpa kolom dan baris")
    expect(html.endswith('<div class="doc-page-footnotes" style="display:block; margin-top:20px;">\n'
                         '<hr class="doc-footnote-rule">\n'
                         '<div class="doc-footnote-item" id="footnote-1" data-note-num="1"><sup '
                         'class="footnote-item-num">1</sup> <span class="footnote-item-text">Sumber &#39;utama&#39; ok'
                         '</span></div>\n</div>\n'), "blok catatan kaki")


MD_TEXT = """# Laporan Akhir
Paragraf dengan catatan[^sumber] dan [^tidak].
## Metode
```sql
SELECT 1;
```
```
polos
```
```math
E = mc^2
```
- [x] selesai
- [ ] belum
3. tiga
4. empat
> kutipan
# Bab Kedua
[^sumber]: Arsip negara
---
"""


def check_doc_md_html(probe, tmp):
    need("xmllint")
    html = probe_out(probe, ["doc-md-html", "Judul Diberikan"], MD_TEXT)
    html_clean(html, tmp)
    expect(html.startswith(TITLE.format("Laporan Akhir")), f"judul dari heading pertama: {html[:200]!r}")
    expect('<h1 id="laporan-akhir" ' in html and '<h1 id="bab-kedua" ' in html, "heading tingkat 1")
    expect('<a href="#footnote-1">[1]</a></sup>&nbsp; dan [^tidak].</p>' in html, "rujukan catatan kaki")
    expect('<div style="border-left:4px solid #06b6d4; background:#ecfeff; padding:12px; border-radius:4px; '
           'margin:14px 0;">\n<strong>Kode Sumber (sql)</strong><br><span>SELECT 1;</span>\n</div>\n' in html,
           "callout sql")
    expect("<strong>Kode Sumber (Plain)</strong>" in html, "callout tanpa bahasa")
    expect("<code>E = mc^2</code></div>" in html, "blok persamaan")
    expect("<li>[✓] selesai</li>" in html and "<li>[ ] belum</li>" in html, "tugas")
    expect('<ol style="margin-left:24px; margin-bottom:12px;">\n<li>tiga</li>\n<li>empat</li>\n</ol>' in html,
           "daftar bernomor")
    expect("border-left:4px solid #3b82f6" in html and "<strong>Catatan</strong>" in html, "kutipan")
    expect("<hr style=" in html and 'id="footnote-1"' in html, "garis dan catatan kaki")
    untitled = probe_out(probe, ["doc-md-html"], "")
    expect(untitled.startswith(TITLE.format("Draf Disertasi Akademis")), "judul bawaan impor")


EMPTY_GRID = {"activeSheet": "Sheet1",
              "sheets": {"Sheet1": {"name": "Ringkasan Keuangan", "cells": {}, "formats": {}, "maxRow": 30,
                                    "maxCol": 12}},
              "charts": [], "title": "BukuKerja_Tarvo", "author": "Tarvo Raverazad Calc Engine"}

CALC_TEXT = """// Tarvo-Lang Raverazad Spreadsheet DSL
buku_kerja {
    judul: "Laporan",
    penulis: "Tim",
    lembar("Data") {
        header(['Bulan', 'Nilai'])
        baris(['1,000'])
        sel(XYZ, 1)
        sel(c45, 7)
    }
    lembar("Data") {
        baris(["x"])
    }
    grafik(
        jenis: "garis",
        judul: "Tren",
        rentang_label: "A2:A3",
        rentang_data: "B2:B3"
    )
}
"""


def check_calc_json(probe, tmp):
    raw = probe_out(probe, ["calc-json"], "")
    expect(raw == json.dumps(EMPTY_GRID, separators=(",", ":")) + "\n", f"kisi kosong: {raw!r}")
    grid = probe_json(probe, ["calc-json"], CALC_TEXT)
    expect(list(grid) == ["activeSheet", "sheets", "charts", "title", "author"], f"urutan kunci: {list(grid)}")
    expect(list(grid["sheets"]) == ["Sheet1", "Sheet2"], f"lembar: {list(grid['sheets'])}")
    first = grid["sheets"]["Sheet1"]
    expect(first["name"] == "Data" and grid["sheets"]["Sheet2"]["name"] == "Data", "nama lembar kembar")
    expect(first["cells"] == {"A1": "Bulan", "B1": "Nilai", "A2": "1", "B2": "000", "XYZ": "1", "C45": "7"},
           f"sel: {first['cells']}")
    header = {"currency": None, "percentage": False, "decimals": None, "bold": True, "italic": False,
              "background_hex": "#f1f5f9", "text_color_hex": None}
    expect(first["formats"] == {"A1": header, "B1": header}, f"format kepala: {first['formats']}")
    expect(list(first["formats"]["A1"]) == list(header), "urutan kunci format")
    expect(first["maxRow"] == 45 and first["maxCol"] == 12, "batas kisi")
    expect(grid["charts"] == [{"kind": "garis", "title": "Tren", "label_range": "A2:A3", "data_range": "B2:B3",
                               "color_palette": ["#185abd", "#107c41", "#d83b01", "#8764b8", "#008272"]}],
           f"grafik: {grid['charts']}")
    expect(grid["title"] == "Laporan" and grid["author"] == "Tim", "judul dan penulis")


def chart_text(kind, values, label_range="A2:A{n}", data_range="B2:B{n}"):
    rows = "\n".join(f"baris(['L{i}', '{v}'])" for i, v in enumerate(values, 1))
    n = len(values) + 1
    return (f"{rows}\ngrafik(\n    jenis: \"{kind}\",\n    rentang_label: \"{label_range.format(n=n)}\",\n"
            f"    rentang_data: \"{data_range.format(n=n)}\"\n)\n")


def attributes(svg, tag):
    return [dict(re.findall(r'(\S+)="([^"]*)"', m)) for m in re.findall(rf"<{tag} ([^>]*)/?>", svg)]


def check_calc_svg(probe, tmp):
    need("xmllint")
    bars = probe_out(probe, ["calc-svg", "0"], chart_text("batang", [10, 20, 40]))
    svg_clean(bars, tmp)
    rects = attributes(bars, "rect")
    expect([r["height"] for r in rects] == ["62.5", "125.0", "250.0"], f"tinggi batang: {rects}")
    expect(rects[0]["x"] == "133.3" and rects[0]["width"] == "50.0", f"batang pertama: {rects[0]}")
    axis = re.findall(r'<text x="62" y="[^"]*" text-anchor="end" font-size="11" fill="#64748b">([^<]*)</text>', bars)
    expect(axis == ["40", "30", "20", "10", "0"], f"sumbu: {axis}")
    expect([r["fill"] for r in rects] == ["#185abd", "#107c41", "#d83b01"], "warna palet")

    pie = probe_out(probe, ["calc-svg", "0"], chart_text("pie", [1, 1]))
    svg_clean(pie, tmp)
    paths = attributes(pie, "path")
    expect(len(paths) == 2 and all(" 0 0,1 " in p["d"] for p in paths), f"irisan: {paths}")
    expect(paths[0]["d"].startswith("M 320,190 L 430,190 A 110,110 0 0,1 "), f"irisan pertama: {paths[0]}")

    line = probe_out(probe, ["calc-svg", "0"], chart_text("line", [5]))
    svg_clean(line, tmp)
    expect(attributes(line, "circle")[0]["cx"] == "70.0", "garis satu titik")

    label = probe_out(probe, ["calc-svg", "0"], "baris(['<b>&', '3'])\ngrafik(\n    rentang_label: \"A2:A2\"\n    "
                      "rentang_data: \"B2:B2\"\n    judul: \"Judul 'x' <y>\"\n)\n")
    svg_clean(label, tmp)
    expect(">&lt;b&gt;&amp;</text>" in label and ">Judul &#39;x&#39; &lt;y&gt;</text>" in label, "teks di-escape")

    probe_fails(probe, ["calc-svg", "1"], chart_text("batang", [1]), "Grafik indeks 1 tidak ditemukan")
    probe_fails(probe, ["calc-svg", "0"], chart_text("batang", [1], label_range="A2"),
                "Rentang data atau label kosong untuk grafik")
    # A range of four thousand million cells is refused before it is read.
    probe_fails(probe, ["calc-svg", "0"], chart_text("batang", [1], data_range="A1:A4000000000"),
                "Rentang data atau label kosong untuk grafik")
    odd = probe_out(probe, ["calc-svg", "0"], chart_text("batang", ["inf", "nan", "1e999"]))
    svg_clean(odd, tmp)
    expect([r["height"] for r in attributes(odd, "rect")] == ["2.0", "2.0", "2.0"], "nilai tak hingga")
    expect("inf" not in odd.lower() and "nan" not in odd.lower(), "tidak ada inf/nan di SVG")


def check_calc_xlsx(probe, tmp):
    need_module("openpyxl")
    import openpyxl
    out = tmp / "buku.xlsx"
    text = ("judul: \"Laporan\",\npenulis: \"Tim\",\nlembar('Pertama')\nbaris(['=SUM(A2:A3)'])\n"
            "baris([' 42 '])\nbaris(['1e3'])\nbaris(['ya'])\nbaris(['BENAR'])\nsel(XYZ, 1)\n"
            "sel(B3, ' 42 ')\nlembar('Kedua')\nsel(B2, 5)\nlembar('Ketiga')\nsel(A1, x)\n")
    probe_out(probe, ["calc-xlsx", str(out)], text)
    book = openpyxl.load_workbook(out)
    expect(book.sheetnames == ["Pertama", "Kedua", "Ketiga"], f"lembar: {book.sheetnames}")
    sheet = book["Pertama"]
    expect(sheet["A2"].value == "=SUM(A2:A3)" and sheet["A2"].data_type == "f", f"rumus: {sheet['A2'].value!r}")
    expect(sheet["A3"].value == 42 and sheet["B3"].value == 42 and sheet["A4"].value == 1000, "angka")
    expect(sheet["A5"].value == "ya" and sheet["A6"].value is True, "teks dan kebenaran")
    expect(sheet.max_row == 6 and sheet.max_column == 2, f"XYZ tidak masuk: {sheet.max_row}x{sheet.max_column}")
    expect(book["Kedua"]["B2"].value == 5, "lembar kedua")
    expect(book.properties.creator == "Tarvo Office Suite" and book.properties.title == "Laporan", "properti")


def need_module(name):
    try:
        __import__(name)
    except ImportError:
        print(f"dilewati: modul python {name} tidak terpasang")
        sys.exit(77)


SLIDE_KEYS = ["layout", "title", "subtitle", "bullets", "leftTitle", "leftBullets", "rightTitle", "rightBullets",
              "kpiCards", "notes", "hidden", "customBg"]

DECK_TEXT = """presentasi {
    judul: "Strategi \\"Baru\\"",
    penulis: "Tim",
    tema: "Dark",
    rasio: "4:3",

    slide_konten(
        judul: "Agenda (pagi)",
        poin: ["satu", "dua, tiga",
               "empat"],
        catatan: "ingat"
    )
    slide_kpi(
        judul: "Angka",
        kartu: [
            { nilai: "42" },
            { label: "Biaya", nilai: "7", subteks: "turun", positif: salah },
            { label: "Laba", positif:salah }
        ]
    )
    slide_dua_kolom(
        kiri_judul: "Kiri",
        kiri_poin: ["a"],
        kanan_poin: []
    )
}
"""


def check_deck_json(probe, tmp):
    empty = probe_json(probe, ["deck-json"], "")
    expect(empty == {"title": "Presentasi Tarvo", "author": "Tim Riset Tarvo", "theme": "theme-executive-navy",
                     "aspectRatio": "16:9", "slides": [{
                         "layout": "title", "title": "Presentasi Tarvo", "subtitle": "", "bullets": [],
                         "leftTitle": "", "leftBullets": [], "rightTitle": "", "rightBullets": [], "kpiCards": [],
                         "notes": "", "hidden": False, "customBg": None}]}, f"dek kosong: {empty}")
    expect(list(empty) == ["title", "author", "theme", "aspectRatio", "slides"], "urutan kunci dek")
    expect(list(empty["slides"][0]) == SLIDE_KEYS, "urutan kunci slide")

    deck = probe_json(probe, ["deck-json"], DECK_TEXT)
    expect(deck["title"] == 'Strategi "Baru"' and deck["theme"] == "theme-dark-modern" and deck["aspectRatio"] == "4:3",
           f"kepala: {deck}")
    content, kpi, columns = deck["slides"]
    expect(content["layout"] == "content" and content["title"] == "Agenda (pagi)", f"konten: {content}")
    expect(content["bullets"] == ["satu", "dua, tiga", "empat"] and content["notes"] == "ingat", "poin")
    cards = kpi["kpiCards"]
    expect(cards[0] == {"label": "Metrik", "value": "42", "subtext": "", "positive": True}, f"kartu: {cards[0]}")
    expect(list(cards[0]) == ["label", "value", "subtext", "positive"], "urutan kunci kartu")
    expect(cards[1]["positive"] is False and cards[1]["subtext"] == "turun", f"kartu negatif: {cards[1]}")
    expect(cards[2]["positive"] is True and cards[2]["value"] == "0", f"positif:salah tanpa spasi: {cards[2]}")
    expect(columns["layout"] == "two-column" and columns["title"] == "Perbandingan Kolom"
           and columns["leftTitle"] == "Kiri" and columns["leftBullets"] == ["a"] and columns["rightBullets"] == [],
           f"dua kolom: {columns}")
    expect(all(s["customBg"] is None and s["hidden"] is False for s in deck["slides"]), "customBg null")
    for theme, expected in [('"RAVERAZAD"', "theme-raverazad-gold"), ('"Ungu"', "ungu"), ('""', ""),
                            ("Dark", "theme-executive-navy")]:
        got = probe_json(probe, ["deck-json"], f"tema: {theme}\n")["theme"]
        expect(got == expected, f"tema {theme}: {got}")


DECK_MD = """# Pembuka
## Subjudul
> Catatan: sapa hadirin
<!-- notes: tersenyum -->
---
# Isi

Baris teks
- poin satu
- poin dua
---
- tanpa judul
---
----
"""


def check_deck_md_json(probe, tmp):
    deck = probe_json(probe, ["deck-md-json"], DECK_MD)
    expect(deck["title"] == "Presentasi Markdown" and deck["author"] == "Tarvo Raverazad Presentation Engine",
           f"dek: {deck['title']}, {deck['author']}")
    slides = deck["slides"]
    expect([s["title"] for s in slides] == ["Pembuka", "Isi", "Slide 3", "Slide 5"], f"judul: {slides}")
    expect(slides[0]["layout"] == "title" and slides[0]["subtitle"] == "Subjudul", f"pembuka: {slides[0]}")
    expect(slides[0]["notes"] == "sapa hadirin\ntersenyum", f"catatan: {slides[0]['notes']!r}")
    expect(slides[1]["layout"] == "content" and slides[1]["subtitle"] == "Baris teks"
           and slides[1]["bullets"] == ["poin satu", "poin dua"], f"isi: {slides[1]}")
    expect(slides[2]["bullets"] == ["tanpa judul"], f"slide 3: {slides[2]}")
    titled = probe_json(probe, ["deck-md-json", "Rapat"], "")
    expect(titled["title"] == "Rapat" and [s["title"] for s in titled["slides"]] == ["Rapat"], f"kosong: {titled}")
    untitled = probe_json(probe, ["deck-md-json"], "")
    expect(untitled["slides"][0]["title"] == "Presentasi Markdown", "dek markdown kosong")


PDF_TEXT = """dokumen_pdf {
    judul: "Surat Keputusan",
    tanda_air: "RAHASIA",
    halaman(2) {
        judul: "Lampiran",
        tajuk: "KOP",
        paragraf: "Pertama"
        paragraf: "Kedua \\"kutip\\""
        catatan: ["Ani", "Periksa", 120, 300]
        kotak_redaksi: [0.1, nan, 200, 20]
        kotak_redaksi: [50, 200, 200, 20, "NIK"]
        stempel: ["APPROVED", 400, 700]
        stempel: ["VALID", "400", 700]
        tanda_tangan_pqc: ["Budi", "Kepala", "ML-DSA-65", 50, 1e2]
    }
    halaman {
        catatan: ["Ani", "Pertama", 1, 2]
    }
}
"""


def check_pdfdsl_json(probe, tmp):
    probe_fails(probe, ["pdfdsl-json"], "judul: \"X\"\n",
                "Sintaks DSL tidak valid: blok utama 'dokumen_pdf { ... }' tidak ditemukan")
    bare = probe_json(probe, ["pdfdsl-json"], "dokumen_pdf {\n}\n")
    expect(bare == {"title": "Dokumen PDF", "author": "Tarvo Office Suite",
                    "organization": "Rurezuvoze Zadazazu Ruriruvud / Iduduzode Vazavader", "pageSize": "A4",
                    "watermark": None,
                    "pagesData": [{"pageNumber": 1, "title": "Dokumen PDF", "header": "LEMBAR DOKUMEN RESMI",
                                   "body": []}],
                    "manualRedactions": {"1": []}, "rubberStamps": {"1": []}, "digitalSignatures": {"1": []},
                    "comments": [], "securityPdp": False, "pqcSigned": False, "pqcMeta": None}, f"dokumen: {bare}")
    doc = probe_json(probe, ["pdfdsl-json"], PDF_TEXT)
    expect(doc["title"] == "Surat Keputusan" and doc["watermark"] == "RAHASIA", "kepala")
    expect(doc["pagesData"] == [{"pageNumber": 2, "title": "Lampiran", "header": "KOP",
                                 "body": ["Pertama", 'Kedua \\"kutip\\"']},
                                {"pageNumber": 2, "title": "", "header": "", "body": []}], f"halaman: {doc['pagesData']}")
    expect(doc["comments"] == [
        {"id": "c3", "page": 2, "x": 120.0, "y": 300.0, "author": "Ani", "date": "Sekarang", "text": "Periksa"},
        {"id": "c1", "page": 2, "x": 1.0, "y": 2.0, "author": "Ani", "date": "Sekarang", "text": "Pertama"}],
        f"komentar: {doc['comments']}")
    # Two pages numbered 2: the layers keep the later page's (empty) arrays.
    expect(doc["manualRedactions"] == {"2": []} and doc["rubberStamps"] == {"2": []}, "lapisan halaman kembar")
    raw = probe_out(probe, ["pdfdsl-json"], PDF_TEXT.replace("    halaman {\n", "    // x\n"))
    expect('"x":0.10000000149011612,"y":null,"w":200.0,"h":20.0' in raw, f"angka tunggal: {raw}")
    one_page = json.loads(raw)
    expect(one_page["manualRedactions"]["2"][1] == {"x": 50.0, "y": 200.0, "w": 200.0, "h": 20.0, "label": "NIK"},
           "kotak berlabel")
    expect(one_page["rubberStamps"]["2"] == [{"type": "APPROVED", "x": 400.0, "y": 700.0, "label": "APPROVED"}],
           f"stempel: {one_page['rubberStamps']}")
    expect(one_page["digitalSignatures"]["2"] == [{"signer": "Budi", "role": "Kepala", "algorithm": "ML-DSA-65",
                                                   "timestamp": "Terverifikasi", "signature_hex": "", "x": 50.0,
                                                   "y": 100.0}], f"tanda tangan: {one_page['digitalSignatures']}")


CHECKS = {
    "doc-html": check_doc_html,
    "doc-md-html": check_doc_md_html,
    "calc-json": check_calc_json,
    "calc-svg": check_calc_svg,
    "calc-xlsx": check_calc_xlsx,
    "deck-json": check_deck_json,
    "deck-md-json": check_deck_md_json,
    "pdfdsl-json": check_pdfdsl_json,
}

if __name__ == "__main__":
    sys.exit(main(CHECKS))
