#!/usr/bin/python3
"""The collaboration, explorer and dashboard pages read back by python's
html.parser, and `tarvo workspace dev` answered over HTTP by curl on a free
loopback port and stopped by its pid.

usage: check_workspace.py TARVO CHECK    (CHECK: pages, dev)
"""
import html.parser
import os
import signal
import socket
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from e2e_support import expect, free_port, need  # noqa: E402

import check_office as office  # noqa: E402


class Page(html.parser.HTMLParser):
    """The text of every element with an id, and the whole text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.by_id, self.text, self.open_ids, self.title = {}, [], [], ""
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.open_ids.append(attrs.get("id"))
        if attrs.get("id"):
            self.by_id[attrs["id"]] = ""
        self._in_title = tag == "title"

    def handle_endtag(self, tag):
        if self.open_ids:
            self.open_ids.pop()
        self._in_title = False

    def handle_data(self, data):
        self.text.append(data)
        if self._in_title:
            self.title += data
        for i in self.open_ids:
            if i:
                self.by_id[i] += data


def parse(text):
    page = Page()
    page.feed(text)
    page.close()
    return page


def run(args, cwd, ok=True):
    proc = subprocess.run(args, capture_output=True, cwd=cwd)
    if ok:
        expect(proc.returncode == 0, f"{args} keluar {proc.returncode}: {proc.stderr.decode(errors='replace')}")
    return proc


ROOM_PROGRAM = """
misal s = crdt_sesi_buat("r<1>", "d&o", "k")
s["crdt_engine"] = crdt_teks_sisip(s["crdt_engine"], 0, "a<b & c")
cetak(crdt_sesi_render_html(s))
"""


def check_pages(tarvo, tmp):
    program = tmp / "ruang.trv"
    program.write_text(ROOM_PROGRAM)
    raw = run([tarvo, str(program)], tmp).stdout.decode()
    expect("r<1>" not in raw and "d&o" not in raw, "teks mentah ruang muncul di halaman")
    expect("Ruang Kolaborasi: r&lt;1&gt;" in raw and "Kolaborasi: d&amp;o" in raw, "judul ruang tidak di-escape")
    page = parse(raw)
    expect(page.by_id.get("editor") == "a<b & c", f"isi editor: {page.by_id.get('editor')!r}")
    expect(page.title == "Kolaborasi: d&o", f"judul: {page.title!r}")

    proc = run([tarvo, "workspace", "collab", "-r", "rapat", "-o", "ruang.html"], tmp)
    expect(proc.stdout.decode() == "✅ Ruang Kolaborasi CRDT 'rapat' berhasil dibuat di ruang.html\n",
           f"baris collab: {proc.stdout!r}")
    room = parse((tmp / "ruang.html").read_text())
    expect(room.by_id.get("editor") == "Selamat datang di ruang kolaborasi real-time TarvoDocs!",
           f"sapaan ruang: {room.by_id.get('editor')!r}")
    expect(room.title == "Kolaborasi: Dokumen Kolaborasi", f"judul ruang: {room.title!r}")

    run([tarvo, "drive", "explorer"], tmp)
    explorer = (tmp / "drive_explorer.html").read_text()
    text = "".join(parse(explorer).text)
    expect("0.00 MB terpakai" in text, "ruang terpakai bukan 0.00 MB")
    expect("Laporan_Q1.docx0.0 KB • v1" in text, "kartu berkas 11 byte")
    expect(text.count(" KB • v1") == 4, "empat kartu berkas")

    run([tarvo, "workspace", "dasbor"], tmp)
    dashboard = parse((tmp / "workspace.html").read_text())
    expect(dashboard.title == "TarvoWorkspace - Tarvo Workspace Suite", f"judul dasbor: {dashboard.title!r}")
    expect("Organisasi: Tarvo Enterprise" in "".join(dashboard.text), "organisasi dasbor")

    proc = run([tarvo, "workspace", "collab", "-o", str(tmp / "tidak-ada" / "x.html")], tmp, ok=False)
    err = proc.stderr.decode()
    expect(proc.returncode == 1 and proc.stdout == b"" and err.startswith("❌ Gagal menulis antarmuka kolaborasi: "),
           f"penulisan gagal: {proc.returncode} {err!r}")



def curl(url):
    proc = subprocess.run(["curl", "-s", "-o", "-", "-w", "\n%{http_code} %{content_type}", url], capture_output=True,
                          timeout=30)
    body, _, status = proc.stdout.decode(errors="replace").rpartition("\n")
    return status, body


def check_dev(tarvo, tmp):
    need("curl")
    port = free_port()
    server = subprocess.Popen([tarvo, "workspace", "dev", "-p", str(port)], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=tmp)
    try:
        banner = [server.stdout.readline().decode() for _ in range(7)]
        expect(banner[1] == f"  🏢 TARVO WORKSPACE DEV SERVER AKTIF DI http://localhost:{port}\n",
               f"banner: {banner!r}")
        expect(banner[6] == "\n", f"banner berakhir dengan baris kosong: {banner!r}")
        status, body = curl(f"http://127.0.0.1:{port}/")
        expect(status == "200 text/html; charset=utf-8" and "TarvoWorkspace - Tarvo Workspace Suite" in body,
               f"GET /: {status}")
        status, body = curl(f"http://127.0.0.1:{port}/collab")
        expect(status.startswith("200 ") and "Ruang Kolaborasi: ruang-utama" in body, f"GET /collab: {status}")
        status, _ = curl(f"http://127.0.0.1:{port}/x")
        expect(status.startswith("404 "), f"GET /x: {status}")
        for family, address in [(socket.AF_INET, "127.0.0.2"), (socket.AF_INET6, "::1")]:
            try:
                with socket.socket(family) as s:
                    s.settimeout(2)
                    expect(s.connect_ex((address, port)) != 0, f"server juga mendengar di {address}")
            except OSError:
                pass
        busy = run([tarvo, "workspace", "dev", "-p", str(port)], tmp, ok=False)
        expect(busy.returncode == 1 and busy.stderr.decode().startswith("❌ Gagal menjalankan server workspace: "),
               f"port terpakai: {busy.returncode} {busy.stderr!r}")
    finally:
        os.kill(server.pid, signal.SIGTERM)
        server.wait(timeout=30)


CHECKS = {"pages": check_pages, "dev": check_dev}


if __name__ == "__main__":
    sys.exit(office.main(CHECKS))
