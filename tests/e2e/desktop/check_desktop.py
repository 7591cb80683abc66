"""`tarvo desktop jalankan` end to end: a scaffolded project served on a free
loopback port, its page, the guards of its IPC endpoint, the office commands
behind it and live reload; each server is stopped by its pid."""
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from e2e_support import Failure, expect, free_port, need  # noqa: E402

TARVO = os.path.abspath(sys.argv[1])



class App:
    def __init__(self, work, project, *extra, env=None):
        self.port = free_port()
        self.env = env
        self.proc = subprocess.Popen([TARVO, "desktop", "jalankan", project, "-p", str(self.port), *extra],
                                     cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.banner = [self.proc.stdout.readline().rstrip("\n") for _ in range(4)]

    def stop(self):
        os.kill(self.proc.pid, signal.SIGTERM)
        self.proc.wait()

    def request(self, method, path, body=None, headers=None, host=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        c.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        c.putheader("Host", host or f"127.0.0.1:{self.port}")
        for k, v in (headers or {}).items():
            c.putheader(k, v)
        data = body.encode() if body is not None else None
        if data is not None:
            c.putheader("Content-Length", str(len(data)))
        c.endheaders(data)
        r = c.getresponse()
        out = (r.status, dict(r.getheaders()), r.read().decode())
        c.close()
        return out

    def token(self):
        page = self.request("GET", "/")[2]
        start = page.index('name="tarvo-ipc-token" content="') + len('name="tarvo-ipc-token" content="')
        return page[start:start + 64]

    def ipc(self, metode, argumen=None, token=None):
        body = {"metode": metode} if argumen is None else {"metode": metode, "argumen": argumen}
        status, _, text = self.request("POST", "/__tarvo/ipc", json.dumps(body),
                                       {"X-Tarvo-Token": token or self.token()})
        expect(status == 200, f"{metode}: status {status}")
        return json.loads(text)


def read_fifo(path, what):
    """What one writer sends through the FIFO; a writer that never comes fails
    the check instead of hanging it."""
    got = []
    reader = threading.Thread(target=lambda: got.append(open(path).read()), daemon=True)
    reader.start()
    reader.join(30)
    expect(got, f"{what}: tidak ada yang menulis")
    return got[0]


def data(answer):
    expect(answer["sukses"] is True, f"IPC gagal: {answer}")
    return answer["data"]


def galat(answer):
    expect(answer["sukses"] is False, f"IPC tidak gagal: {answer}")
    return answer["galat"]


def check_page_and_guards(work, app):
    port = app.port
    expect(app.banner == ["🖥️  Aplikasi Desktop Tarvo: app v1.0.0", f"   Alamat      : http://127.0.0.1:{port}/",
                          "   Live Reload : Standar",
                          "Tekan Ctrl+C di terminal ini untuk menutup aplikasi desktop."], f"banner {app.banner}")
    expect(read_fifo(os.path.join(work, "opened"), "xdg-open").strip() == f"http://127.0.0.1:{port}/",
           "xdg-open tidak menerima alamat")
    status, headers, page = app.request("GET", "/")
    token = app.token()
    expect(status == 200 and len(token) == 64 and all(c in "0123456789abcdef" for c in token), "token meta")
    expect(page.index('<meta name="tarvo-ipc-token"') < page.index("</head>"), "meta sebelum </head>")
    expect(headers.get("Content-Security-Policy") ==
           "default-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'", "CSP")
    expect("Access-Control-Allow-Origin" not in headers, "CORS")
    token_refused = '{"sukses":false,"galat":"Akses ditolak: token sesi IPC tidak ada atau salah"}'
    host_refused = '{"sukses":false,"galat":"Akses ditolak: Host atau Origin tidak diizinkan"}'
    body = '{"metode":"engine.list_commands"}'
    cases = [
        ({}, None, 403, token_refused),
        ({"X-Tarvo-Token": "0" * 64}, None, 403, token_refused),
        ({"X-Tarvo-Token": token}, f"evil.example:{port}", 403, host_refused),
        ({"X-Tarvo-Token": token}, f"localhost:{port}", 200, None),
        ({"X-Tarvo-Token": token, "Origin": "http://evil.example"}, None, 403, host_refused),
        ({"X-Tarvo-Token": token, "Origin": f"http://localhost:{port}"}, None, 200, None),
    ]
    for headers_sent, host, want_status, want_body in cases:
        status, _, text = app.request("POST", "/__tarvo/ipc", body, headers_sent, host)
        expect(status == want_status, f"{headers_sent} {host}: {status}")
        expect(want_body is None or text == want_body, f"{headers_sent} {host}: {text}")
    status, _, _ = app.request("POST", "/__tarvo/ipc", "[1]", {"X-Tarvo-Token": token})
    expect(status == 400, f"badan bukan objek: {status}")
    expect(app.request("GET", "/", host="evil.example")[0] == 403, "Host asing pada halaman")
    expect(app.request("GET", "/../tarvo_desktop.json")[0] == 404, "keluar dari ui/")
    expect(app.request("GET", "/%2e%2e/tarvo_desktop.json")[0] == 404, "keluar dari ui/ (tersandi)")
    link = os.path.join(work, "app", "ui", "keluar.json")
    os.symlink(os.path.join(work, "app", "tarvo_desktop.json"), link)
    expect(app.request("GET", "/keluar.json")[0] == 404, "tautan keluar dari ui/")
    os.remove(link)
    second = subprocess.run([TARVO, "desktop", "jalankan", "app", "-p", str(port)], cwd=work, env=app.env,
                            capture_output=True, text=True)
    expect(second.returncode == 1, f"start kedua: {second.returncode}")


def check_engine(app):
    catalogue = data(app.ipc("engine.list_commands"))
    expect(catalogue["total_perintah"] == 42 and len(catalogue["perintah"]) == 42, "katalog")
    expect(catalogue["perintah"][0] == "dokumen.buat_baru" and catalogue["perintah"][41] == "openxml.validasi_arsip",
           "urutan katalog")
    token = app.token()
    status, _, text = app.request(
        "POST", "/__tarvo/ipc",
        '{"metode":"engine.execute_command","argumen":{"command":"  FILE.New ","payload":{"z":1,"a":[2],"m":null}}}',
        {"X-Tarvo-Token": token})
    expect(text.startswith('{"sukses":true,"data":{"sukses":true,"command":"file.new",'
                           '"status":"Diterima oleh Engine Bus","timestamp_ms":'), text)
    expect(text.endswith(',"payload":{"z":1,"a":[2],"m":null}}}'), f"payload urut: {text}")
    expect(isinstance(json.loads(text)["data"]["timestamp_ms"], int), "timestamp_ms bilangan bulat")
    expect(galat(app.ipc("engine.execute_command", [1, 2], token)) == "Nama perintah 'command' tidak boleh kosong",
           "argumen daftar")
    expect(galat(app.ipc("dokumen.tidak_ada", {}, token)) == "Metode IPC 'dokumen.tidak_ada' tidak terdaftar",
           "tidak terdaftar")
    expect(galat(app.ipc("lain.apa", {}, token)) == "Metode IPC 'lain.apa' tidak diizinkan oleh izin manifest",
           "awalan asing")


def check_decks(app):
    token = app.token()
    expect(data(app.ipc("deck.buat_presentasi", {}, token)) ==
           {"sukses": True, "judul": "Presentasi Baru", "total_slide": 1}, "deck.buat_presentasi")
    saved = data(app.ipc("deck.simpan_pptx", {}, token))
    expect(list(saved) == ["sukses", "nama_berkas", "total_slide", "ukuran_bytes", "sha256"]
           and saved["nama_berkas"] == "Presentasi.pptx" and saved["total_slide"] == 1
           and isinstance(saved["ukuran_bytes"], int) and re.fullmatch(r"[0-9a-f]{64}", saved["sha256"]),
           f"deck.simpan_pptx {saved}")
    for metode, argumen, message in [
            ("impress.render_slide_svg", {"slide_index": 1}, "Gagal me-render SVG slide: Slide indeks 1 tidak ditemukan"),
            ("impress.compile_dsl", {}, "Parameter 'code' atau 'file_path' harus disediakan"),
            ("impress.import_markdown", {}, "Parameter 'markdown' harus disediakan")]:
        expect(galat(app.ipc(metode, argumen, token)) == message, metode)
    exported = data(app.ipc("impress.export_dsl", {}, token))["tarvo_dsl"]
    expect(exported == 'presentasi {\n    judul: "Presentasi_Tarvo",\n    penulis: "Tarvo Raverazad Presentation '
                       'Engine",\n    tema: "theme-executive-navy",\n    rasio: "16:9",\n\n}\n', exported)


def check_folders(work, app):
    tree = os.path.join(work, "pohon")
    for name in ["beta", "Alpha", ".git", "$Recycle.Bin", "SYSTEM Volume information", "alpha2"]:
        os.makedirs(os.path.join(tree, name))
    open(os.path.join(tree, "a.txt"), "w").close()
    os.symlink(os.path.join(tree, "Alpha"), os.path.join(tree, "Link"))
    token = app.token()
    listing = data(app.ipc("sistem.jelajahi_folder", {"path": f"  {tree} "}, token))
    home = app.env["HOME"]
    expect(listing["subfolders"] == ["Alpha", "alpha2", "beta"], f"subfolders {listing['subfolders']}")
    expect(listing["drives"] == ["/"] and listing["current_path"] == tree and listing["parent_path"] == work,
           f"jelajahi {listing}")
    expect(list(listing["quick_paths"].items()) ==
           [("workspace", home), ("documents", home), ("desktop", home),
            ("downloads", os.path.join(home, "Downloads")), ("home", home)], f"quick {listing['quick_paths']}")
    downloads = data(app.ipc("sistem.jelajahi_folder", {"path": "Unduhan"}, token))
    expect(downloads["current_path"] == os.path.join(home, "Downloads") and downloads["subfolders"] == ["laporan"],
           f"Unduhan {downloads}")
    missing = data(app.ipc("sistem.jelajahi_folder", {"path": "/tidak/ada"}, token))
    expect(list(missing) == ["sukses", "pesan", "current_path", "parent_path", "subfolders", "drives", "quick_paths"]
           and missing["sukses"] is False
           and missing["pesan"] == "Direktori '/tidak/ada' tidak ditemukan di sistem berkas.", f"hilang {missing}")

    deep = os.path.join(work, "baru", "a", "b")
    made = data(app.ipc("sistem.buat_folder", {"path": deep}, token))
    expect(made == {"sukses": True, "path": deep, "pesan": "Folder berhasil dibuat"} and os.path.isdir(deep), "buat")
    expect(galat(app.ipc("sistem.buat_folder", {"path": "   "}, token)) == "Path direktori baru tidak boleh kosong",
           "path kosong")
    failed = data(app.ipc("sistem.buat_folder", {"path": os.path.join(tree, "a.txt", "x")}, token))
    expect(failed["sukses"] is False and failed["pesan"].startswith("Gagal membuat folder: "), f"gagal {failed}")
    picked = app.request("POST", "/__tarvo/ipc", '{"metode":"sistem.pilih_folder_os"}', {"X-Tarvo-Token": token})[2]
    expect(picked == '{"sukses":true,"data":{"sukses":false,"selected_path":"","pesan":'
                     '"Pemilihan direktori dibatalkan atau menggunakan penjelajah internal."}}', picked)


def check_lumora(work, app):
    base = app.env["TARVO_LUMORA_DIR"]
    token = app.token()
    check = data(app.ipc("craft.periksa_lumora", {}, token))
    expect(check["base_dir"] == base and check["lumora_ditemukan"] is True, f"periksa {check}")
    expect([a["terpasang"] for a in check["aplikasi"]] == [False, True, False, False], "hanya lumorasel")
    sel = check["aplikasi"][1]
    folder = os.path.join(base, "lumorasel-0.12.1-windows-x64-portable")
    expect(sel["direktori"] == folder and sel["cli_path"] == os.path.join(folder, "lumorasel-cli.exe"), f"{sel}")
    fifo = os.path.join(work, "lumora_fifo")
    for berkas, received in [("laporan akhir & \"q\".xlsx", "laporan akhir & \"q\".xlsx"), ("-x", "./-x")]:
        started = data(app.ipc("craft.luncurkan_lumora", {"app": "calc", "berkas": berkas}, token))
        lines = read_fifo(fifo, "lumorasel.exe").split("\n")
        expect(lines[:3] == [folder, "1", received], f"argumen {lines}")
        expect(isinstance(started["pid"], int) and started["pid"] > 0, "pid")
        expect(started["pesan"] == "Aplikasi lumorasel.exe berhasil diluncurkan", started["pesan"])
    expect(galat(app.ipc("craft.luncurkan_lumora", {"app": " calc"}, token)) ==
           "Aplikasi Lumora ' calc' tidak dikenali", "app tak dikenal")
    expect(galat(app.ipc("craft.luncurkan_lumora", {"app": "pdf"}, token)) ==
           f"Biner eksekusi 'lumoradok.exe' tidak ditemukan di {os.path.join(base, 'lumoradok-0.9.0-windows-x64-portable')}",
           "program hilang")


def check_dev(work, env):
    manifest_path = os.path.join(work, "dev", "tarvo_desktop.json")
    with open(manifest_path) as f:
        manifest = json.load(f)
    manifest["security"]["permissions"] = ["engine.*"]
    with open(manifest_path, "w") as f:
        json.dump(manifest, f)
    app = App(work, "dev", "--dev", env=env)
    try:
        expect(app.banner[2] == "   Live Reload : AKTIF (Hot Module Replacement)", app.banner[2])
        read_fifo(os.path.join(work, "opened"), "xdg-open")
        page = app.request("GET", "/")[2]
        expect('<script src="/__tarvo/live.js"></script>' in page, "skrip live reload")
        token = app.token()
        expect(data(app.ipc("engine.list_commands", {}, token))["total_perintah"] == 42, "engine.* diizinkan")
        expect(galat(app.ipc("sistem.buat_folder", {"path": os.path.join(work, "x")}, token)) ==
               "Metode IPC 'sistem.buat_folder' tidak diizinkan oleh izin manifest", "izin manifest")
        expect(not os.path.exists(os.path.join(work, "x")), "folder dibuat tanpa izin")
        with socket.create_connection(("127.0.0.1", app.port), timeout=10) as s:
            s.sendall(f"GET /__tarvo/live HTTP/1.1\r\nHost: 127.0.0.1:{app.port}\r\n\r\n".encode())
            got = b""
            while b"\r\n\r\n" not in got:
                got += s.recv(4096)
            with open(os.path.join(work, "dev", "ui", "index.html"), "a") as f:
                f.write("<!-- diubah -->\n")
            while b"data: reload\n\n" not in got:
                chunk = s.recv(4096)
                expect(chunk, "aliran live reload tertutup")
                got += chunk
    finally:
        app.stop()
    plain = subprocess.run([TARVO, "desktop", "jalankan", "dev", "-p", str(free_port())], cwd=work, env=env,
                           capture_output=True, text=True)
    expect(plain.returncode == 1, f"kunci: {plain.returncode}")
    expect("Berkas 'ui/index.html' berubah sejak dikunci; jalankan 'tarvo desktop bangun' untuk mengunci ulang"
           in plain.stderr, plain.stderr)


def main():
    need("sh")
    work = tempfile.mkdtemp(prefix="tarvo-desktop-")
    try:
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        os.mkfifo(os.path.join(work, "opened"))
        os.mkfifo(os.path.join(work, "lumora_fifo"))
        with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
            f.write(f'#!/bin/sh\necho "$@" > "{work}/opened"\n')
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        home = os.path.join(work, "rumah")
        os.makedirs(os.path.join(home, "Downloads", "laporan"))
        lumora = os.path.join(work, "LUMORA")
        tool = os.path.join(lumora, "lumorasel-0.12.1-windows-x64-portable")
        os.makedirs(tool)
        with open(os.path.join(tool, "lumorasel.exe"), "w") as f:
            f.write(f'#!/bin/sh\n{{ pwd; echo "$#"; printf "%s\\n" "$@"; }} > "{work}/lumora_fifo"\n')
        os.chmod(os.path.join(tool, "lumorasel.exe"), 0o755)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], HOME=home, TARVO_LUMORA_DIR=lumora)
        env.pop("USERPROFILE", None)
        env.pop("TARVO_OFFICE_WORKSPACE", None)
        for name in ["app", "dev"]:
            subprocess.run([TARVO, "desktop", "new", name], cwd=work, env=env, check=True, capture_output=True)
        app = App(work, "app", env=env)
        try:
            check_page_and_guards(work, app)
            check_engine(app)
            check_decks(app)
            check_folders(work, app)
            check_lumora(work, app)
        finally:
            app.stop()
        check_dev(work, env)
    except Failure as f:
        print(f"GAGAL: {f}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
