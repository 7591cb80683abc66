#!/usr/bin/python3
"""End-to-end checks of Markdown, DOCX, printable HTML and the text replicas:
office_probe renders, independent readers (python-docx, zipfile, xmllint,
html.parser and LibreOffice Writer) read the results back.  A check whose
reader is not installed skips (77).

usage: check_markdown.py OFFICE_PROBE CHECK
"""
import re
import subprocess
import sys
import zipfile
from html.parser import HTMLParser
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from e2e_support import SKIP, Failure, expect, need  # noqa: E402
from check_office import main, run, text_of  # noqa: E402

PAGE_MD = """# Judul **tebal**
Teks *miring* dan `kode` & <tag>.
- [Tautan](https://contoh.id)
1. satu
5. lima
- [x] selesai
- [ ] belum
| Kiri | Tengah | Kanan |
|:---|:---:|---:|
| a | b | c |
```py'x
print("a<b")
```
> kutipan *penting*
[^n'1]: catatan
[TOC]
---
####### tujuh
"""

PAGE_HTML = """<div class='tarvo-markdown'>
<h1>Judul <strong>tebal</strong></h1>
<p>Teks <em>miring</em> dan <span style="color: #0f766e;"><code>kode</code></span> &amp; &lt;tag&gt;.</p>
<ul>
  <li><span style="color: #0284c7;"><u>Tautan</u></span></li>
</ul>
<ol>
  <li>satu</li>
  <li>lima</li>
</ol>
<ul class='task-list'>
  <li><input type='checkbox' checked disabled/> selesai</li>
  <li><input type='checkbox'  disabled/> belum</li>
</ul>
<table><thead><tr>
  <th style='text-align: left;'>Kiri</th>
  <th style='text-align: center;'>Tengah</th>
  <th style='text-align: right;'>Kanan</th>
</tr></thead><tbody>
<tr>
  <td style='text-align: left;'>a</td>
  <td style='text-align: center;'>b</td>
  <td style='text-align: right;'>c</td>
</tr>
</tbody></table>
<pre><code class='language-py&#39;x'>print(&quot;a&lt;b&quot;)</code></pre>
<blockquote>kutipan <em>penting</em></blockquote>
<div class='footnote-def' id='fn-n&#39;1'><sup>[n'1]</sup> catatan</div>
<nav class='table-of-contents'><div class='toc-title'>Daftar Isi</div></nav>
<hr />
<h7>tujuh</h7>
</div>
"""

REPORT_MD = """# Laporan Kafé
Teks a **b** c dan `kode`.
## Ringkasan
- satu
- dua
1. pertama
2. kedua
> kutipan penting
| Kota | Jumlah |
|---|---:|
| Bandung | **12** |
```python
x = 1
y = 2
```
"""


def write_md(tmp, text):
    path = tmp / "masukan.md"
    path.write_text(text, encoding="utf-8")
    return path


def check_md_html(probe, tmp):
    page = text_of([probe, "md-html", write_md(tmp, PAGE_MD)])
    expect(page == PAGE_HTML, f"halaman berbeda:\n{page}")


def report_docx(probe, tmp):
    out = tmp / "laporan.docx"
    run([probe, "md-docx", write_md(tmp, REPORT_MD), out])
    return out


def check_md_docx(probe, tmp):
    try:
        import docx
    except ImportError:
        print("dilewati: python3-docx tidak terpasang")
        sys.exit(SKIP)
    need("xmllint")
    out = report_docx(probe, tmp)
    with zipfile.ZipFile(out) as z:
        names = z.namelist()
        expect("word/styles.xml" in names and "word/numbering.xml" in names, f"bagian: {names}")
        for name in names:
            proc = subprocess.run(["xmllint", "--noout", "-"], input=z.read(name), capture_output=True)
            expect(proc.returncode == 0, f"xmllint {name}: {proc.stderr.decode(errors='replace')}")
    d = docx.Document(out)
    paragraphs = [(p.style.name, p.text) for p in d.paragraphs]
    texts = [t for _, t in paragraphs]
    expect(("Heading 1", "Laporan Kafé") in paragraphs, f"paragraf: {paragraphs}")
    expect(("Heading 2", "Ringkasan") in paragraphs, f"paragraf: {paragraphs}")
    for want in ["Teks a b c dan kode.", "1. pertama", "KUTIPAN: kutipan penting", "KODE (PYTHON): x = 1\ny = 2"]:
        expect(want in texts, f"tidak ada {want!r} di {texts}")
    table = [[c.text for c in row.cells] for row in d.tables[0].rows]
    expect(table == [["Kota", "Jumlah"], ["Bandung", "12"]], f"tabel: {table}")
    expect(d.core_properties.title == "Laporan Kafé", f"judul: {d.core_properties.title}")
    ns = {"w": "http://schemas.openxmlformats.org/wordprocessingml/2006/main"}
    bullets = [p for p in d.paragraphs if p.text in ("satu", "dua")]
    expect(len(bullets) == 2, f"butir: {texts}")
    for p in bullets:
        num = p._p.find("w:pPr/w:numPr/w:numId", ns)
        expect(num is not None and num.get(f"{{{ns['w']}}}val") == "1", f"numId butir {p.text!r}")


def check_md_docx_office(probe, tmp):
    need("soffice")
    out = report_docx(probe, tmp)
    run(["soffice", f"-env:UserInstallation=file://{tmp}/profil", "--headless", "--convert-to",
         "txt:Text (encoded):UTF8", "--outdir", tmp / "txt", out])
    text = (tmp / "txt" / "laporan.txt").read_text(encoding="utf-8-sig")
    lines = [line.strip() for line in text.splitlines()]
    expect("Teks a b c dan kode." in lines, f"soffice: {lines}")
    expect("• satu" in lines, f"soffice: {lines}")
    expect(lines.count("1. pertama") == 1, f"soffice: {lines}")
    expect(not any("1. 1. pertama" in line for line in lines), f"soffice: {lines}")


class PageReader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.in_title = False
        self.title = ""

    def handle_starttag(self, tag, attrs):
        self.in_title = tag == "title"

    def handle_endtag(self, tag):
        self.in_title = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data


def check_md_print(probe, tmp):
    out = tmp / "cetak.html"
    run([probe, "md-print", write_md(tmp, "# Laporan <A> & \"B\"\nTeks a < b & c\n"), out])
    page = out.read_text(encoding="utf-8")
    reader = PageReader()
    reader.feed(page)
    reader.close()
    expect(reader.title == 'Laporan <A> & "B"', f"judul: {reader.title!r}")
    expect("<title>Laporan &lt;A&gt; &amp; &quot;B&quot;</title>" in page, "judul tidak di-escape")
    expect(re.search(r">Teks a &lt; b &amp; c</span>", page), "teks tidak di-escape")


def check_crdt(probe, tmp):
    cases = [
        (["abc", "3", "X", "0", "Y"], {"peer_a_initial": "abcX", "peer_b_initial": "Yabc",
                                       "peer_a_converged": "YabcX", "peer_b_converged": "YabcX",
                                       "total_ops_exchanged": "8", "causal_lamport_clock": "9",
                                       "converged": "true"}),
        (["abc", "1", "X", "1", "Y"], {"peer_a_converged": "aXYbc", "peer_b_converged": "aXYbc",
                                       "converged": "true"}),
        (["ab", "9", "X", "0", "Y"], {"peer_a_converged": "YabX", "peer_b_converged": "YabX",
                                      "total_ops_exchanged": "6", "causal_lamport_clock": "7",
                                      "converged": "true"}),
    ]
    for args, want in cases:
        lines = text_of([probe, "crdt", *args]).splitlines()
        fields = dict(line.split("=", 1) for line in lines)
        expect(len(lines) == 7, f"{args}: {lines}")
        for key, value in want.items():
            expect(fields.get(key) == value, f"{args}: {key}={fields.get(key)!r}, harus {value!r}")


CHECKS = {
    "md-html": check_md_html,
    "md-docx": check_md_docx,
    "md-docx-office": check_md_docx_office,
    "md-print": check_md_print,
    "crdt": check_crdt,
}


if __name__ == "__main__":
    sys.exit(main(CHECKS))
