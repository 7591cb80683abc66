#!/usr/bin/python3
"""End-to-end checks of the presentation formats: office_probe writes decks as
PPTX packages, slide-show pages and SVG slides, and independent readers take
them: python's zipfile, xmllint, soffice (to PDF, counted by pdfinfo) and
chromium's DOM dump.  A check whose reader is not installed skips (77).

usage: check_pptx.py OFFICE_PROBE CHECK
"""
import json
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from e2e_support import Failure, expect, need  # noqa: E402
from check_office import main  # noqa: E402

FIXED_PARTS = [
    "[Content_Types].xml", "_rels/.rels", "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
    "ppt/theme/theme1.xml", "ppt/slideMasters/slideMaster1.xml", "ppt/slideMasters/_rels/slideMaster1.xml.rels",
    "ppt/slideLayouts/slideLayout1.xml", "ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/tableStyles.xml",
    "ppt/presProps.xml", "ppt/viewProps.xml",
]


def entry_order(slides):
    names = list(FIXED_PARTS)
    for k in range(1, slides + 1):
        names += [f"ppt/slides/slide{k}.xml", f"ppt/slides/_rels/slide{k}.xml.rels"]
    return names + ["docProps/core.xml", "docProps/app.xml"]


def metric(n, positive=True):
    return {"label": f"L{n}", "value": str(n), "subtext": f"s{n}", "is_positive": positive}


THREE_SLIDES = {
    "title": "Rapat & <Rencana>", "author": "Tim", "theme": "DarkModern",
    "slides": [
        {"layout": "TitleSlide", "title": "Pembukaan <b>", "subtitle": "2026", "bullets": []},
        {"layout": "TitleAndContent", "title": "Poin &<>", "bullets": ["satu &<>", "dua"]},
        {"layout": "KpiDashboard", "title": "Angka", "bullets": [],
         "kpi_metrics": [metric(1), metric(2, False), metric(3), metric(4), metric(5, False)]},
    ],
}
EMPTY_DECK = {"title": "Kosong", "author": "Tim", "theme": "ExecutiveNavy", "slides": []}
NO_BULLETS = {"title": "Tanpa poin", "author": "Tim", "theme": "RaverazadGold",
              "slides": [{"layout": "TitleAndContent", "title": "Kosong", "bullets": []}]}


def write_deck(probe, verb, deck, out):
    proc = subprocess.run([probe, verb, str(out)], input=json.dumps(deck).encode(), capture_output=True)
    if proc.returncode != 0:
        raise Failure(f"{verb}: {proc.stderr.decode(errors='replace')}")
    return out


def xml_clean(path):
    proc = subprocess.run(["xmllint", "--noout", path], capture_output=True)
    expect(proc.returncode == 0 and proc.stderr == b"", f"xmllint {path}: {proc.stderr.decode()}")


def pdf_pages(packages, tmp):
    """soffice converts the packages in one run; pdfinfo counts each one's pages."""
    out = tmp / "pdf"
    subprocess.run(["soffice", f"-env:UserInstallation=file://{tmp}/profil", "--headless", "--convert-to", "pdf",
                    "--outdir", str(out), *map(str, packages)], capture_output=True, timeout=240)
    pages = []
    for pptx in packages:
        pdf = out / (pptx.stem + ".pdf")
        expect(pdf.exists(), f"soffice tidak mengonversi {pptx.name}")
        info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True).stdout
        pages.append(int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1)))
    return pages


def check_package(probe, tmp):
    need("xmllint", "soffice", "pdfinfo")
    pptx = write_deck(probe, "pptx", THREE_SLIDES, tmp / "tiga.pptx")
    with zipfile.ZipFile(pptx) as z:
        expect(z.testzip() is None, "CRC")
        expect(z.namelist() == entry_order(3), f"urutan entri: {z.namelist()}")
        parts = {name: z.read(name).decode() for name in z.namelist()}
    unpacked = tmp / "isi"
    for name, text in parts.items():
        path = unpacked / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        xml_clean(path)
    presentation = parts["ppt/presentation.xml"]
    ids = re.findall(r'<p:sldId id="(\d+)" r:id="(rId\d+)"/>', presentation)
    expect(ids == [("256", "rId1"), ("257", "rId2"), ("258", "rId3")], f"sldIdLst: {ids}")
    expect("<Slides>3</Slides>" in parts["docProps/app.xml"], "Slides 3")
    kpi = parts["ppt/slides/slide3.xml"]
    cards = re.findall(r'<p:cNvPr id="(\d+)" name="(CardBg\d)"/>', kpi)
    expect(cards == [("5", "CardBg0"), ("6", "CardBg1"), ("7", "CardBg2")], f"kartu: {cards}")
    expect("<a:t>satu &amp;&lt;&gt;</a:t>" in parts["ppt/slides/slide2.xml"], "poin di-escape")
    expect("<a:t>Poin &amp;&lt;&gt;</a:t>" in parts["ppt/slides/slide2.xml"], "judul di-escape")
    expect("<dc:title>Rapat &amp; &lt;Rencana&gt;</dc:title>" in parts["docProps/core.xml"], "dc:title")

    empty = write_deck(probe, "pptx", EMPTY_DECK, tmp / "kosong.pptx")
    with zipfile.ZipFile(empty) as z:
        expect(z.namelist() == entry_order(1), f"dek kosong: {z.namelist()}")
        names = re.findall(r'name="([A-Za-z]+)"', z.read("ppt/slides/slide1.xml").decode())
        expect(names == ["Background", "TopBar"], f"slide 1 dek kosong: {names}")
        expect("<Slides>1</Slides>" in z.read("docProps/app.xml").decode(), "Slides 1")
    no_bullets = write_deck(probe, "pptx", NO_BULLETS, tmp / "tanpa_poin.pptx")
    pages = pdf_pages([pptx, empty, no_bullets], tmp)
    expect(pages == [3, 1, 1], f"soffice: halaman tiga slide, dek kosong, slide tanpa poin: {pages}")


CREATED = re.compile(r'<dcterms:created xsi:type="dcterms:W3CDTF">'
                     r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00</dcterms:created>')


def check_created(probe, tmp):
    first = write_deck(probe, "pptx", THREE_SLIDES, tmp / "a.pptx")
    second = write_deck(probe, "pptx", THREE_SLIDES, tmp / "b.pptx")
    with zipfile.ZipFile(first) as a, zipfile.ZipFile(second) as b:
        expect(a.namelist() == b.namelist(), "entri sama")
        for name in a.namelist():
            x, y = a.read(name).decode(), b.read(name).decode()
            if name != "docProps/core.xml":
                expect(x == y, f"{name} berbeda")
                continue
            for text in (x, y):
                expect(CREATED.search(text), f"dcterms:created: {text}")
            expect(CREATED.sub("", x) == CREATED.sub("", y), "core.xml berbeda selain waktu")


def check_viewer(probe, tmp):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium is None:
        need("chromium")
    page = write_deck(probe, "deck-viewer", THREE_SLIDES, tmp / "tampilan.html")
    dom = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", f"--user-data-dir={tmp}/profil",
                          "--dump-dom", page.as_uri()], capture_output=True, text=True, timeout=90).stdout
    canvases = re.findall(r'<div class="(slide-canvas[^"]*)" id="(slide-\d)">', dom)
    expect(canvases == [("slide-canvas active", "slide-1"), ("slide-canvas", "slide-2"), ("slide-canvas", "slide-3")],
           f"kanvas: {canvases}")
    expect('<span id="curr-idx">1</span> / 3' in dom, "penghitung 1 / 3")
    expect("<h1>Pembukaan &lt;b&gt;</h1>" in dom and "<b>" not in dom, "judul <b> sebagai teks")
    expect(dom.count('class="kpi-card"') == 5, "lima kartu KPI")


SVG_DECK = """presentasi {
    judul: "Uji",
    penulis: "Tim & Co",
    tema: "theme-raverazad-gold",
    rasio: "4:3",

    slide_judul(
        judul: "A & <B> 'c'"
    )
    slide_konten(
        judul: "Poin",
        poin: ["x < y", "z"]
    )
    slide_dua_kolom(
        kiri_poin: ["a"],
        kanan_judul: "Kanan",
        kanan_poin: ["b", "c"]
    )
    slide_kpi(
        judul: "KPI",
        kartu: [
            { label: "a", nilai: "1", subteks: "s", positif: benar },
            { label: "b", nilai: "2", subteks: "t", positif: salah },
            { label: "c", nilai: "3", subteks: "u", positif: benar }
        ]
    )
}
"""


def check_svg(probe, tmp):
    need("xmllint")
    for index in range(4):
        proc = subprocess.run([probe, "deck-svg", str(index)], input=SVG_DECK.encode(), capture_output=True)
        expect(proc.returncode == 0, f"deck-svg {index}: {proc.stderr.decode()}")
        path = tmp / f"slide{index}.svg"
        path.write_bytes(proc.stdout)
        xml_clean(path)
        svg = proc.stdout.decode()
        expect('viewBox="0 0 960 720"' in svg and f"Slide {index + 1} / 4" in svg, f"slide {index}")
    proc = subprocess.run([probe, "deck-svg", "4"], input=SVG_DECK.encode(), capture_output=True)
    expect(proc.returncode == 1 and proc.stderr.decode() == "Slide indeks 4 tidak ditemukan\n", "indeks 4")
    canonical = subprocess.run([probe, "deck-dsl"], input=SVG_DECK.encode(), capture_output=True).stdout
    again = subprocess.run([probe, "deck-dsl"], input=canonical, capture_output=True).stdout
    expect(canonical == again and canonical.startswith(b"presentasi {\n"), "teks kanonik dibaca ulang sama")


CHECKS = {
    "pptx-package": check_package,
    "pptx-created": check_created,
    "deck-viewer": check_viewer,
    "deck-svg": check_svg,
}

if __name__ == "__main__":
    sys.exit(main(CHECKS))
