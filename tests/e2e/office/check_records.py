#!/usr/bin/python3
"""Round trips of the office records through office_probe: python's json
writes each record, the probe reads it and writes it back, and the written
text is compared exactly (member order, 12.0 for a float, exact 64-bit
integers).  A record that must not read leaves stdout empty and one line on
stderr, with exit status 1; the line must name what failed.

usage: check_records.py OFFICE_PROBE CHECK
"""
import json
import re
import subprocess
import sys

import check_office as office
from check_office import expect


class Raw(str):
    """JSON text handed to the probe as it stands."""


def dumps(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def probe(probe_path, args, text):
    proc = subprocess.run([probe_path, *args], input=text.encode(), capture_output=True)
    return proc.returncode, proc.stdout.decode(), proc.stderr.decode()


def reads(p, kind, value, want=None):
    """The record reads; written back it is `want` (the input itself when
    None), compared as text."""
    text = value if isinstance(value, Raw) else dumps(value)
    rc, out, err = probe(p, ["record", kind], text)
    expect(rc == 0, f"{kind} {text[:200]}: keluar {rc}: {err.strip()}")
    expected = text if want is None else (want if isinstance(want, Raw) else dumps(want))
    expect(out == expected + "\n", f"{kind} {text[:200]}:\n  dapat    {out.strip()[:400]}\n  harapan  {expected[:400]}")
    return json.loads(out)


def fails(p, kind, value, names=""):
    text = value if isinstance(value, Raw) else dumps(value)
    rc, out, err = probe(p, ["record", kind], text)
    expect(rc == 1 and out == "", f"{kind} {text[:200]} seharusnya gagal: keluar {rc}, {out.strip()[:200]}")
    expect(err.endswith("\n") and err.count("\n") == 1, f"{kind} {text[:200]}: bukan satu baris: {err[:300]!r}")
    expect(names in err, f"{kind} {text[:200]}: {err.strip()[:300]} tidak menyebut {names}")
    return err


# --- documents ---------------------------------------------------------------------------------

def style(**extra):
    s = {"bold": False, "italic": False, "underline": False, "strikethrough": False, "font_size_pt": 11.0,
         "color_hex": None, "font_family": "Calibri", "is_rtl": False, "is_monospace": False, "link_url": None}
    s.update(extra)
    return s


def docx(**extra):
    d = {"title": "T", "author": "A", "organization": "O", "elements": [], "watermark": None,
         "digital_signatures": []}
    d.update(extra)
    return d


SIGNATURE = {"signer_name": "Sari", "signer_role": "Direktur", "signer_organization": "O",
             "timestamp": "2025-03-01", "certificate_issuer": "CA", "algorithm": "ML-DSA",
             "signature_hex": "", "document_digest": "", "is_valid": True}

WATERMARK = {"text": "RAHASIA", "color_hex": "#ff0000", "opacity": 0.5, "font_size_pt": 48.0,
             "rotation_deg": -45.0, "is_confidential": True}


def check_document(p):
    # Item 1: the six members, an absent watermark written null, the missing
    # field named, the positional form.
    six = docx()
    del six["watermark"]
    reads(p, "DocxDocument", six, docx())
    reads(p, "DocxDocument", docx())
    no_signatures = docx()
    del no_signatures["digital_signatures"]
    fails(p, "DocxDocument", no_signatures, "digital_signatures")
    untitled = docx()
    del untitled["title"], untitled["author"]
    err = fails(p, "DocxDocument", untitled, "title")
    expect("author" not in err, f"hanya kolom pertama yang hilang disebut: {err}")
    reads(p, "DocxDocument", ["T", "A", "O", [], None, []], docx())
    fails(p, "DocxDocument", ["T", "A", "O", [], None], "5")
    fails(p, "DocxDocument", ["T", "A", "O", [], None, [], 1], "7")
    fails(p, "DocxDocument", 42, "DocxDocument")
    reads(p, "DocxDocument", dict(docx(), version=2), docx())
    # A bad value is met before the missing-field check.
    fails(p, "DocxDocument", {"title": 1}, "title")

    # Item 2: the block enumeration.
    heading = {"Heading": {"level": 1, "text": "Bab"}}
    reads(p, "DocxElement", "PageBreak")
    reads(p, "DocxElement", {"TableOfContents": None}, "TableOfContents")
    reads(p, "DocxElement", {"PageBreak": None}, "PageBreak")
    for bad, name in [({"PageBreak": {}}, "PageBreak"), ({"PageBreak": 0}, "PageBreak"), ("Heading", "Heading"),
                      ({"heading": {"level": 1, "text": "Bab"}}, "heading"), ({"Heading": [1, "Bab"]}, "Heading"),
                      ("Title", "Title"), ({"Divider": None, "PageBreak": None}, "2"), ({}, "0"),
                      ({"Table": [[["a"]], True, ["Left"]]}, "Table")]:
        fails(p, "DocxElement", bad, name)
    reads(p, "DocxElement", {"Heading": {"id": "h1", "level": 1, "text": "Bab"}}, heading)
    reads(p, "DocxElement", {"Heading": {"text": "Bab", "level": 1}}, heading)

    # Item 3: integer widths and the two kinds of alignment.
    reads(p, "DocxElement", {"Heading": {"level": 255, "text": "x"}})
    for level in ["1.0", "256", "-1", "1.5", "1e0"]:
        fails(p, "DocxElement", Raw('{"Heading":{"level":%s,"text":"x"}}' % level), "level")
    numbered = '{"NumberedItem":{"number":%s,"runs":[],"indent_level":0}}'
    reads(p, "DocxElement", Raw(numbered % "18446744073709551615"))
    reads(p, "DocxElement", Raw(numbered % "0"))
    fails(p, "DocxElement", Raw(numbered % "-3"), "number")
    fails(p, "DocxElement", Raw(numbered % "18446744073709551616"), "number")
    fails(p, "DocxElement", {"Table": {"rows": [], "has_header": False, "alignments": ["left"]}}, "left")
    reads(p, "DocxElement", {"Table": {"rows": [["a", "b"], ["c"]], "has_header": True,
                                       "alignments": ["Left", "Center", "Right"]}})
    reads(p, "DocxElement", {"Table": {"rows": [], "has_header": False, "alignments": [{"Left": None}]}},
          {"Table": {"rows": [], "has_header": False, "alignments": ["Left"]}})
    fails(p, "DocxElement", {"Table": {"rows": [[1]], "has_header": False, "alignments": []}}, "rows")
    reads(p, "DocxElement", {"Paragraph": {"runs": [{"text": "hai", "style": style()}], "align": "left",
                                           "is_rtl": False}})
    reads(p, "DocxElement", {"Paragraph": {"runs": [["hai", style()]], "align": "both", "is_rtl": True}},
          {"Paragraph": {"runs": [{"text": "hai", "style": style()}], "align": "both", "is_rtl": True}})
    for run in [["hai"], ["hai", style(), 1]]:
        fails(p, "TextRun", run, "TextRun")

    # Item 4: single precision.
    bare = style(font_size_pt=12)
    del bare["color_hex"], bare["link_url"]
    reads(p, "TextStyle", bare, style(font_size_pt=12.0))
    fails(p, "TextStyle", {k: v for k, v in bare.items() if k != "font_family"}, "font_family")
    reads(p, "TextStyle", style(font_size_pt=10.5, color_hex="#112233", link_url="https://contoh.id"))
    reads(p, "DocumentWatermark", dict(WATERMARK, opacity=0.3), dict(WATERMARK, opacity=0.30000001192092896))
    reads(p, "DocumentWatermark", Raw('{"text":"t","color_hex":"c","opacity":1,"font_size_pt":1e39,"rotation_deg":-45,'
                                      '"is_confidential":false}'),
          {"text": "t", "color_hex": "c", "opacity": 1.0, "font_size_pt": None, "rotation_deg": -45.0,
           "is_confidential": False})
    fails(p, "DocumentWatermark", dict(WATERMARK, font_size_pt=None), "font_size_pt")
    fails(p, "DocumentWatermark", {k: v for k, v in WATERMARK.items() if k != "color_hex"}, "color_hex")
    fails(p, "DocumentWatermark", list(WATERMARK.values())[:5], "5")
    reads(p, "DocumentWatermark", list(WATERMARK.values()), WATERMARK)

    reads(p, "DigitalSignature", dict(SIGNATURE, serial=7), SIGNATURE)
    fails(p, "DigitalSignature", {k: v for k, v in SIGNATURE.items() if k not in ("timestamp", "algorithm")},
          "timestamp")
    for flag in ["true", 1]:
        fails(p, "DigitalSignature", dict(SIGNATURE, is_valid=flag), "is_valid")

    # A failure anywhere inside fails the whole document; order is kept.
    fails(p, "DocxDocument", docx(elements=["PageBreak", "Bogus"]), "Bogus")
    broken = style()
    del broken["font_family"]
    fails(p, "DocxDocument", docx(elements=[{"BulletItem": {"runs": [{"text": "a", "style": broken}],
                                                            "indent_level": 0}}]), "font_family")
    full = docx(elements=[{"Heading": {"level": 2, "text": "B"}}, "Divider",
                          {"Callout": {"title": "t", "text": "x", "border_color": "#3b82f6"}},
                          {"Diagram": {"raw_mermaid": "graph TD"}}, {"Footnote": {"label": "1", "text": "n"}},
                          {"Equation": {"latex_math": "x^2", "is_block": True}},
                          {"BulletItem": {"runs": [{"text": "b", "style": style()}], "indent_level": 1}}],
                watermark=WATERMARK, digital_signatures=[SIGNATURE])
    reads(p, "DocxDocument", full)


# --- PDF documents -------------------------------------------------------------------------------

def pdf(**extra):
    d = {"title": "T", "author": "A", "organization": "O", "page_size": "A4", "pages": [],
         "enable_auto_header_footer": True, "watermark_text": None, "bookmarks": []}
    d.update(extra)
    return d


def rect(**extra):
    r = {"x": 1.0, "y": 2.0, "w": 3.0, "h": 4.0, "fill": True, "color_rgb": [0.0, 0.5, 1.0]}
    r.update(extra)
    return r


def check_pdf(p):
    # Item 5.
    no_bookmarks = pdf()
    del no_bookmarks["bookmarks"]
    fails(p, "PdfDocument", no_bookmarks, "bookmarks")
    no_watermark = pdf()
    del no_watermark["watermark_text"]
    reads(p, "PdfDocument", no_watermark, pdf())
    reads(p, "PdfDocument", list(pdf().values()), pdf())
    fails(p, "PdfDocument", list(pdf().values())[:7], "7")
    reads(p, "PageSize", {"Custom": [500, 700]}, {"Custom": [500.0, 700.0]})
    reads(p, "PageSize", {"Legal": None}, "Legal")
    reads(p, "PageSize", "A4Landscape")
    for bad in ["Custom", {"Custom": [842]}, {"Custom": [842, 595, 1]}, {"Custom": []}, {"Custom": "842x595"},
                {"A4": 1}, "A5"]:
        fails(p, "PageSize", bad, "PageSize")
    link = {"rect": [1.0, 2.0, 3.0, 4.0], "uri": "https://contoh.id"}
    reads(p, "PdfLinkAnnotation", link)
    for corners in [[1, 2, 3], [1, 2, 3, 4, 5], [1, 2, "3", 4]]:
        fails(p, "PdfLinkAnnotation", dict(link, rect=corners), "rect")
    reads(p, "PdfElement", {"Rectangle": dict(rect(), radius=9)}, {"Rectangle": rect()})
    reads(p, "PdfElement", {"Polygon": {"points": [[0, 0], [1, 0.1]], "fill": False, "color_rgb": [0, 0, 0]}},
          {"Polygon": {"points": [[0.0, 0.0], [1.0, 0.10000000149011612]], "fill": False,
                       "color_rgb": [0.0, 0.0, 0.0]}})
    fails(p, "PdfElement", {"Polygon": {"points": [1], "fill": False, "color_rgb": [0, 0, 0]}}, "points")
    fails(p, "PdfElement", {"Rectangle": dict(rect(), color_rgb=[0, 0])}, "color_rgb")
    fails(p, "PdfElement", {"Rectangle": list(rect().values())}, "Rectangle")
    fails(p, "PdfElement", {"Rectangle": rect(), "Line": rect()}, "PdfElement")
    fails(p, "PdfElement", "Text", "Text")
    reads(p, "PdfBookmark", ["Bab 1", 0, 800, 1], {"title": "Bab 1", "page_index": 0, "y_pos": 800.0, "level": 1})
    for bad in [{"level": 256}, {"page_index": -1}, {"page_index": 1.5}]:
        fails(p, "PdfBookmark", dict({"title": "b", "page_index": 0, "y_pos": 0, "level": 0}, **bad),
              next(iter(bad)))
    text = {"Text": {"text": "hai", "font_size": 12.0, "x": 0.10000000149011612, "y": 1.0, "bold": False,
                     "italic": False, "monospace": False, "color_rgb": [0.0, 0.0, 0.0]}}
    page = {"elements": [text, {"Rectangle": rect()}], "links": [link]}
    reads(p, "PdfDocument", pdf(page_size={"Custom": [842.0, 595.0]}, pages=[page], watermark_text="DRAF",
                                bookmarks=[{"title": "B", "page_index": 18446744073709551615, "y_pos": 1.5,
                                            "level": 255}]))
    fails(p, "PdfDocument", pdf(pages=[{"elements": [text, text, "Line"], "links": []}]), "Line")
    fails(p, "PdfPage", {"elements": {}, "links": []}, "elements")


# --- drives and workspaces -------------------------------------------------------------------------

def drive_file(**extra):
    f = {"id": "file_1", "name": "a.md", "size_bytes": 2, "sha256_hash": "ab", "mime_type": "text/markdown",
         "payload_bytes": [72, 105], "owner": "admin", "version": 1, "is_starred": False}
    f.update(extra)
    return f


def drive(**extra):
    d = {"storage_name": "D", "quota_max_bytes": 10737418240, "files": {"file_1": drive_file()},
         "acl": {"admin": "Owner", "tamu": "Viewer"}}
    d.update(extra)
    return d


def check_drive(p):
    # Item 6.
    reads(p, "DriveFile", drive_file())
    reads(p, "DriveFile", drive_file(payload_bytes=[]))
    for bad in [{"payload_bytes": [256]}, {"payload_bytes": [1.5]}, {"payload_bytes": "SGk="},
                {"version": 4294967296}, {"size_bytes": -1}]:
        fails(p, "DriveFile", drive_file(**bad), next(iter(bad)))
    reads(p, "DriveFile", drive_file(version=4294967295, size_bytes=18446744073709551615))
    fails(p, "DriveFile", {k: v for k, v in drive_file().items() if k != "id"}, "id")
    reads(p, "TarvoDrive", drive())
    reads(p, "TarvoDrive", drive(files={}))
    reads(p, "TarvoDrive", drive(files={"lain": drive_file()}))
    fails(p, "TarvoDrive", drive(files=[drive_file()]), "files")
    fails(p, "TarvoDrive", drive(acl={"admin": "owner"}), '"owner"')
    reads(p, "TarvoDrive", drive(acl={"admin": {"Editor": None}}), drive(acl={"admin": "Editor"}))
    reads(p, "DriveRole", {"Viewer": None}, "Viewer")
    fails(p, "DriveRole", "viewer", "viewer")
    no_acl = drive()
    del no_acl["acl"]
    fails(p, "TarvoDrive", no_acl, "acl")
    workspace = {"workspace_name": "W", "organization": "O", "drive": drive(), "active_members": ["admin"]}
    reads(p, "TarvoWorkspace", workspace)
    reads(p, "TarvoWorkspace", dict(workspace, drive=list(drive().values())), workspace)
    fails(p, "TarvoWorkspace", dict(workspace, drive=list(drive().values())[:3]), "3")
    fails(p, "TarvoWorkspace", dict(workspace, drive=no_acl), "acl")
    fails(p, "TarvoWorkspace", dict(workspace, active_members=[1]), "active_members")
    many = drive(files={f"file_{k}": drive_file(id=f"file_{k}", payload_bytes=list(range(k))) for k in range(1, 5)})
    again = reads(p, "TarvoDrive", many)
    expect(again == many, "drive yang ditulis ulang tidak sama")


# --- collaboration and the text replica ----------------------------------------------------------------

def change(**extra):
    c = {"id": "c1", "author": "Sari", "change_type": "Insertion", "text": "x", "original_text": None,
         "position": 3, "timestamp": "t", "is_accepted": None}
    c.update(extra)
    return c


def comment(replies=(), **extra):
    c = {"id": "k", "author": "a", "element_target": "p1", "content": "isi", "timestamp": "t",
         "is_resolved": False, "replies": list(replies)}
    c.update(extra)
    return c


def crdt_char(character="a", **extra):
    c = {"id": {"path": [1], "client_id": "a"}, "character": character, "is_deleted": False, "lamport": 1}
    c.update(extra)
    return c


RFC3339 = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")


def check_collab(p):
    # Item 7.
    fails(p, "CollabSession", {}, "room_id")
    bare = change()
    del bare["original_text"], bare["is_accepted"]
    reads(p, "TrackChange", bare, change())
    reads(p, "TrackChange", change(original_text="", is_accepted=True))
    reads(p, "TrackChange", change(change_type={"FormatChange": None}), change(change_type="FormatChange"))
    for bad, name in [({"change_type": "insertion"}, "insertion"), ({"change_type": {"Deletion": 1}}, "Deletion"),
                      ({"change_type": {}}, "ChangeType"), ({"change_type": 0}, "ChangeType"),
                      ({"is_accepted": 1}, "is_accepted"), ({"is_accepted": "true"}, "is_accepted"),
                      ({"position": -1}, "position"), ({"position": 2.5}, "position")]:
        fails(p, "TrackChange", change(**bad), name)
    reads(p, "TrackChange", change(position=18446744073709551615))
    fails(p, "TrackChange", list(bare.values()), "8")

    rc, out, err = probe(p, ["collab-new", "", "", "", ""], "")
    expect(rc == 0, f"collab-new keluar {rc}: {err}")
    session = json.loads(out)
    expect(list(session) == ["room_id", "document_name", "users", "crdt_engine", "review_session"],
           f"urutan anggota sesi: {list(session)}")
    user = session["users"][""]
    expect(list(session["users"]) == [""] and user["name"] == "" and user["client_id"] == "" and
           user["color_hex"] == "#58a6ff" and user["cursor_pos"] == 0, f"pengguna sesi baru: {user}")
    expect(RFC3339.match(user["last_active_utc"]), f"waktu RFC 3339: {user['last_active_utc']}")
    expect(session["crdt_engine"] == {"client_id": "", "clock": {"counter": 0}, "characters": []},
           f"replika sesi baru: {session['crdt_engine']}")
    expect(session["review_session"] == {"document_id": "", "changes": [], "comments": []},
           f"tinjauan sesi baru: {session['review_session']}")
    reads(p, "CollabSession", Raw(out.strip()))
    stored = dict(session, users={"kunci-lain": dict(user, client_id="klien", extra=1)})
    reads(p, "CollabSession", stored, dict(session, users={"kunci-lain": dict(user, client_id="klien")}))
    fails(p, "CollabSession", dict(session, users=[user]), "users")
    reads(p, "CollabSession", dict(session, users={}))
    review = {"document_id": "d", "changes": [change()],
              "comments": [comment([comment([comment([comment()])])]), comment(id="k2")]}
    reads(p, "DocumentReviewSession", review)

    # Item 8.
    reads(p, "LogicalClock", {"counter": 18446744073709551615})
    reads(p, "LogicalClock", [5], {"counter": 5})
    for bad in ['{"counter":-1}', '{"counter":1.5}', "[]"]:
        fails(p, "LogicalClock", Raw(bad), "LogicalClock")
    reads(p, "FractionalIndex", {"path": [], "client_id": "a"})
    reads(p, "FractionalIndex", {"path": [4294967295], "client_id": "a"})
    for path in [[4294967296], [-1]]:
        fails(p, "FractionalIndex", {"path": path, "client_id": "a"}, "path")
    for character in ["é", "😀", "a"]:
        reads(p, "CrdtChar", crdt_char(character))
    for character in ["", "ab", "e\u0301", 97]:
        fails(p, "CrdtChar", crdt_char(character), "character")
    fails(p, "CrdtChar", crdt_char(is_deleted=0), "is_deleted")
    fails(p, "CrdtChar", crdt_char(lamport=2.5), "lamport")
    replica = {"client_id": "a", "clock": {"counter": 18446744073709551615},
               "characters": [crdt_char("b", id={"path": [2], "client_id": "a"}), crdt_char("a"), crdt_char("a")]}
    reads(p, "TextCrdt", replica)
    reads(p, "TextCrdt", ["a", {"counter": 0}, []], {"client_id": "a", "clock": {"counter": 0}, "characters": []})
    fails(p, "TextCrdt", ["a", {"counter": 0}], "2")
    fails(p, "TextCrdt", {"client_id": "a"}, "clock")


def nested_comment(depth):
    head = '{"id":"k","author":"a","element_target":"e","content":"x","timestamp":"t","is_resolved":false,"replies":['
    return Raw(head * depth + head + "]}" + "]}" * depth)


def check_nesting(p):
    # Item 12 (replies nested 200 deep read; 100,000 fail on one line).
    reads(p, "ThreadedComment", nested_comment(200))
    fails(p, "ThreadedComment", nested_comment(100_000), "ThreadedComment")
    review = Raw('{"document_id":"d","changes":[],"comments":[' + nested_comment(100_000) + "]}")
    fails(p, "DocumentReviewSession", review, "256")


# --- decks, workbooks, LaTeX ---------------------------------------------------------------------------

def check_deck(p):
    # Item 9.
    slide = {"layout": "TitleAndContent", "title": "Agenda", "subtitle": None, "bullets": ["a", "b"],
             "right_bullets": None, "kpi_metrics": None, "notes": None}
    reads(p, "PptxSlide", {"layout": "TitleAndContent", "title": "Agenda", "bullets": ["a", "b"]}, slide)
    fails(p, "PptxSlide", {"layout": "TitleSlide", "title": "Agenda"}, "bullets")
    for layout in ["SectionHeader", "Blank"]:
        reads(p, "PptxSlide", dict(slide, layout=layout))
    fails(p, "PptxSlide", dict(slide, layout="Title"), "Title")
    card = {"label": "Omzet", "value": "Rp 1 M", "subtext": "+12%", "is_positive": True}
    kpi = dict(slide, layout="KpiDashboard", kpi_metrics=[card], right_bullets=[], notes="catatan")
    deck = {"title": "Dek", "author": "Sari", "theme": "ExecutiveNavy", "slides": [slide, kpi]}
    reads(p, "PptxPresentation", deck)
    reads(p, "PptxPresentation", dict(deck, theme={"RaverazadGold": None}), dict(deck, theme="RaverazadGold"))
    for theme in ["theme-executive-navy", "Dark", 3]:
        fails(p, "PptxPresentation", dict(deck, theme=theme), "SlideTheme")
    reads(p, "MetricKpiCard", list(card.values()), card)


def sheet(**extra):
    s = {"name": "Sheet1", "cells": {}, "formats": {}, "max_row": 0, "max_col": 0}
    s.update(extra)
    return s


FORMAT = {"currency": "Rp", "percentage": False, "decimals": 2, "bold": True, "italic": False,
          "background_hex": "#f1f5f9", "text_color_hex": None}


def check_sheet(p):
    # Item 10 and Decision 1.
    workbook = {"title": "Buku", "author": "Sari", "sheets": [sheet(), sheet(name="Lain", max_row=4294967295)]}
    reads(p, "XlsxWorkbook", workbook)
    reads(p, "Worksheet", ["Sheet1", {}, {}, 0, 0], sheet())
    fails(p, "Worksheet", ["Sheet1", {}, {}, 0], "4")
    for bad in [{"max_row": -1}, {"max_row": 4294967296}, {"cells": []}]:
        fails(p, "Worksheet", sheet(**bad), next(iter(bad)))
    no_col = sheet()
    del no_col["max_col"]
    fails(p, "Worksheet", no_col, "max_col")
    fails(p, "Worksheet", {"formats": {}, "max_row": 0, "max_col": 0}, "name")
    bare = {"percentage": True, "bold": False, "italic": True}
    reads(p, "CellFormat", bare, {"currency": None, "percentage": True, "decimals": None, "bold": False,
                                  "italic": True, "background_hex": None, "text_color_hex": None})
    fails(p, "CellFormat", {"percentage": True, "italic": True}, "bold")
    for decimals in ["300", "2.0"]:
        fails(p, "CellFormat", Raw('{"percentage":true,"bold":false,"italic":false,"decimals":%s}' % decimals),
              "decimals")
    cells = {"1,1": {"Text": "Nama"}, "1,2": {"Number": 5.0}, "2,1": {"Bool": True}, "2,2": {"Formula": "SUM(B1)"},
             "3,2": "Empty", "4294967295,4294967295": {"Number": -0.5}}
    full = sheet(cells=cells, formats={"1,1": FORMAT, "3,2": dict(FORMAT, currency=None)}, max_row=3, max_col=2)
    reads(p, "Worksheet", full)
    shuffled = dict(full, cells=dict(reversed(list(cells.items()))))
    reads(p, "Worksheet", shuffled, full)
    reads(p, "Worksheet", sheet(cells={"1,1": {"Number": 3}, "2,1": {"Empty": None}}),
          sheet(cells={"1,1": {"Number": 3.0}, "2,1": "Empty"}))
    for name in ["A1", "1,", ",1", "1,2,3", "01,2", "1, 2", "-1,2", "4294967296,1", "1;2"]:
        fails(p, "Worksheet", sheet(cells={name: "Empty"}), "cells")
        fails(p, "Worksheet", sheet(formats={name: FORMAT}), "formats")
    for bad in ["Text", {"Bool": 1}, {"Number": "5"}, {"Empty": 0}]:
        fails(p, "CellValue", bad, "CellValue")


def check_latex(p):
    # Item 11.
    rc, out, err = probe(p, ["latex-new", "Laporan", "Tim Riset"], "")
    expect(rc == 0 and out == '{"documentclass":"article","title":"Laporan","author":"Tim Riset","date":"\\\\today",'
           '"elements":[]}\n', f"latex-new: {out!r} {err}")
    doc = {"documentclass": "article", "title": "L", "author": "A", "date": "\\today",
           "elements": [{"Section": "Pendahuluan"}, {"Table": {"headers": ["a"], "rows": [["1"], ["2", "3"]]}},
                        {"Itemize": ["x", "y"]}, {"Subsection": "s"}, {"Paragraph": "p"}, {"Equation": "e=mc^2"},
                        {"InlineMath": "x"}]}
    reads(p, "LatexDocument", doc)
    reads(p, "LatexDocument", list(doc.values()), doc)
    fails(p, "LatexDocument", list(doc.values())[:4], "4")
    for bad, name in [("Itemize", "Itemize"), ({"Itemize": "x"}, "Itemize"), ({"Table": {"headers": []}}, "rows"),
                      ({"Table": [[], []]}, "Table"), ({"Heading": "x"}, "Heading"), ({"Section": 1}, "Section"),
                      ({"Table": {}}, "headers")]:
        fails(p, "LatexElement", bad, name)
    no_date = dict(doc)
    del no_date["date"]
    fails(p, "LatexDocument", no_date, "date")
    del no_date["title"]
    fails(p, "LatexDocument", no_date, "title")


CHECKS = {
    "records-document": lambda p, tmp: check_document(p),
    "records-pdf": lambda p, tmp: check_pdf(p),
    "records-drive": lambda p, tmp: check_drive(p),
    "records-collab": lambda p, tmp: check_collab(p),
    "records-nesting": lambda p, tmp: check_nesting(p),
    "records-deck": lambda p, tmp: check_deck(p),
    "records-sheet": lambda p, tmp: check_sheet(p),
    "records-latex": lambda p, tmp: check_latex(p),
}

if __name__ == "__main__":
    sys.exit(office.main(CHECKS))
