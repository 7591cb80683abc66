"""End-to-end checks of the Studio's browser page: the document as served
(python's http.client, node --check), every route of the table, and the page
running in a headless chromium driven over its debugging protocol by node.

usage: check_page.py TARVO CHECK [SCREENSHOT]"""
import http.client
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from check_studio import Studio  # noqa: E402
from e2e_support import Failure, expect, need, need_browser  # noqa: E402

ROUTES = [
    ("GET", "/"), ("GET", "/index.html"), ("POST", "/api/run"), ("POST", "/api/run/stream"), ("POST", "/api/check"),
    ("POST", "/api/playground/eval"), ("GET", "/api/contoh"), ("GET", "/api/rate/status"),
    ("POST", "/api/file/simpan"), ("POST", "/api/file/baca"), ("POST", "/api/file/hapus"), ("GET", "/api/file/list"),
    ("POST", "/api/search"), ("POST", "/api/folder/buat"), ("POST", "/api/workspace/set"), ("GET", "/api/modul"),
    ("GET", "/api/snippets"), ("GET", "/api/dashboard"), ("POST", "/api/git/status"), ("POST", "/api/git/commit"),
    ("POST", "/api/git/log"), ("POST", "/api/proyek/init"), ("GET", "/api/compile/targets"),
    ("POST", "/api/compile/native"), ("POST", "/api/compile/rust"), ("POST", "/api/compile/llvm"),
    ("POST", "/api/compile/wasm"), ("POST", "/api/compile/wgsl"), ("POST", "/api/compile/ebpf"),
    ("POST", "/api/cargo/test"), ("POST", "/api/repl/eval"), ("POST", "/api/repl/reset"), ("GET", "/api/repl/vars"),
    ("POST", "/api/format"), ("POST", "/api/doc/generate"), ("POST", "/api/debug/breakpoints"),
    ("POST", "/api/debug/step"), ("POST", "/api/debug/snapshot"), ("POST", "/api/ai/autocomplete"),
]

COMMANDS = ("file.new file.save file.saveas file.quickopen file.close file.next file.prev edit.format "
            "edit.formatonsave edit.splitright edit.splitdown view.zen view.panel view.explorer view.git view.debug "
            "view.search view.modul view.dashboard run.run run.debug run.stepover run.stop run.bp build.native "
            "build.rust build.llvm build.wasm build.wgsl build.ebpf test.cargo test.repl.reset scm.commit scm.refresh "
            "project.init project.openws tools.doc snippets.insert ai.toggle ai.trigger pref.settings pref.rtl_toggle "
            "pref.keyboard_aksara pref.ime_toggle pref.rtl_arabic pref.rtl_auto pref.theme pref.reset").split()
SCRIPTS = ("jawa sunda bali batak lontara kawi makasar lampung rejang cia_cia pegon yunani sirilik hiragana katakana "
           "devanagari ibrani thai rune").split()
BUILD_ENTRIES = ["T1 · Native .exe/.elf/.dylib", "T2 · Rust Source", "T3 · LLVM IR Optim O3",
                 "T4 · WebAssembly + HTML", "T5 · WGSL WebGPU", "T6 · eBPF Kernel Probe"]
BOTTOM_TABS = ["Output", "Masalah", "Terminal REPL", "Cargo Test", "Kompilasi", "Debug Console", "Aktivitas Git",
               "AI Saran"]


def fetch(port, method, path, body=None, headers=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        res = conn.getresponse()
        return res.status, res.getheader("Content-Type"), res.read()
    finally:
        conn.close()


def check_page(cwd):
    with Studio(cwd) as s:
        status, kind, page = fetch(s.port, "GET", "/")
        expect((status, kind) == (200, "text/html; charset=utf-8"), f"GET /: {status} {kind}")
        expect(fetch(s.port, "GET", "/index.html") == (status, kind, page), "/index.html differs from /")
        token = {"X-Tarvo-Token": s.token}
        counts = [fetch(s.port, "GET", "/api/rate/status", headers=token)[0] for _ in range(121)]
        expect(counts == [200] * 120 + [429], f"rate limit: {counts[-3:]}")
        expect(fetch(s.port, "GET", "/") == (status, kind, page), "GET / refused after the rate limit")
        expect(fetch(s.port, "GET", "/index.html") == (status, kind, page), "GET /index.html refused after the limit")
        for path in ("/", "/index.html"):
            expect(fetch(s.port, "GET", path, headers={"Host": "evil.example"})[0] == 403, f"foreign Host on {path}")
    text = page.decode("utf-8")
    # Nothing is fetched from another host.
    outside = re.findall(r"""(?:\b(?:src|href)\s*=\s*["']?|url\(\s*["']?|@import\s*["']?|fetch\(\s*["'`])"""
                         r"""\s*(?:https?:|//)""", text, re.I)
    expect(outside == [], f"addresses of other hosts: {outside}")
    expect("@import" not in text, "@import in the page")
    scripts = re.findall(r"<script>(.*?)</script>", text, re.S)
    expect(len(scripts) == 3 and "<script " not in text, f"{len(scripts)} inline scripts")
    for i, script in enumerate(scripts):
        path = os.path.join(cwd, f"skrip{i}.js")
        with open(path, "w") as f:
            f.write(script)
        check = subprocess.run(["node", "--check", path], capture_output=True, text=True)
        expect(check.returncode == 0, f"script {i}: {check.stderr}")
    texts = ['<html lang="id">', "<title>Tarvo Studio - IDE Mandiri Level Industri Bahasa Pemrograman Tarvo</title>",
             "INDUSTRI v2.0", "tarvo_studio_settings", "tarvo&gt; ", "Catppuccin Dark (Default)",
             "IME Fonetik: Nonaktif", "IME Fonetik: Aktif", "⚠️ Rate limit: tersisa "]
    texts += [f">{entry}</button>" for entry in BUILD_ENTRIES]
    texts += [f'["{c}", ' for c in COMMANDS] + [f'["{name}", ' for name in SCRIPTS]
    for wanted in texts:
        expect(wanted in text, f"missing from the page: {wanted}")
    tabs = re.findall(r'<button data-bawah="[a-z]+">([^<(]+)', text)
    expect([t.strip() for t in tabs] == BOTTOM_TABS, repr(tabs))


def check_routes(cwd):
    with Studio(cwd) as s:
        token = {"X-Tarvo-Token": s.token, "Content-Type": "application/json"}
        for method, path in ROUTES:
            status, _, body = fetch(s.port, method, path, body="{}" if method == "POST" else None, headers=token)
            expect(status != 404, f"{method} {path}: 404")
            expect(status == 200 or (path == "/api/repl/reset" and status == 500), f"{method} {path}: {status} {body}")
        for method, path in (("GET", "/api/run"), ("GET", "/api/compile/ebpf"), ("POST", "/api/modul")):
            status, _, _ = fetch(s.port, method, path, body="{}" if method == "POST" else None, headers=token)
            expect(status == 404, f"{method} {path}: {status}")


def check_browser(cwd, screenshot):
    chromium = need_browser()
    with Studio(cwd) as s:
        folder = os.path.join(s.cwd, "workspace", "alat")
        os.makedirs(folder)
        with open(os.path.join(folder, "bantu.trv"), "w") as f:
            f.write("cetak(1)\n")
        with open(os.path.join(s.cwd, "workspace", "utama.trv"), "w") as f:
            f.write("cetak(2)\n")
        chrome = subprocess.Popen([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--window-size=1280,800",
                                   f"--user-data-dir={os.path.join(cwd, 'profil')}", "--remote-debugging-port=0",
                                   "about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            devtools = None
            for line in chrome.stderr:
                if "DevTools listening on ws://" in line:
                    devtools = int(line.split("ws://127.0.0.1:")[1].split("/")[0])
                    break
            expect(devtools is not None, "chromium gave no debugging port")
            drive = subprocess.run(["node", "--experimental-websocket", os.path.join(os.path.dirname(__file__),
                                    "drive_page.mjs"), str(devtools), f"{s.url}/?token={s.token}", screenshot],
                                   capture_output=True, text=True, timeout=180)
        finally:
            chrome.kill()
            chrome.wait()
        # Without the token every API request is refused and the page says where the address is.
        tokenless = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                                    f"--user-data-dir={os.path.join(cwd, 'profil2')}", "--virtual-time-budget=5000",
                                    "--dump-dom", s.url + "/"], capture_output=True, text=True, timeout=90).stdout
    expect(drive.returncode == 0, drive.stderr)
    expect("Akses ditolak: buka alamat lengkap" in tokenless, "no notice without the token")
    seen = json.loads(drive.stdout)
    expect(seen["exceptions"] == [], f"uncaught script errors: {seen['exceptions']}")
    expect(seen["address"] == f"{s.url}/", f"the token stays in the address bar: {seen['address']}")
    expect(seen["editorVisible"], "no visible editor")
    expect("halo_dunia_starter.trv" in seen["tabs"], seen["tabs"])
    expect("📁 alat" in seen["tree"] and "bantu.trv" in seen["tree"] and "📁 root" in seen["tree"] and
           "utama.trv" in seen["tree"], seen["tree"])
    expect(any(c.startswith("AI & Machine Learning (") for c in seen["catalogue"]), repr(seen["catalogue"]))
    expect(seen["firstOpen"][0] and not any(seen["firstOpen"][1:]), "only the first category is expanded")
    expect(re.fullmatch(r"⏱ \d+/120", seen["rate"].strip()) is not None, seen["rate"])
    expect(seen["prompt"] == "tarvo> ", repr(seen["prompt"]))
    expect(seen["commands"] == COMMANDS, repr(seen["commands"]))
    expect(seen["scripts"] == SCRIPTS, repr(seen["scripts"]))
    expect(seen["jawa"][0] == list("ꦲꦤꦕꦫꦏꦢꦠꦱꦮꦭ"), repr(seen["jawa"][0]))
    expect(seen["rowsEndInSpace"], "a keyboard without four rows ending in a space")
    expect(seen["highlight"] == ["keyword:misal", "variable:x", "operator:=", "type:panjang", "bracket:(",
                                 'string:"a"', "bracket:)", "comment:// c"], repr(seen["highlight"]))
    expect("uji-stream-77" in seen["output"] and "✅ Selesai" in seen["output"], seen["output"])
    expect("Sintaks Lexer: Teks string tidak ditutup" in seen["problems"] and seen["problemCount"] == "1",
           seen["problems"])
    expect(seen["streamLines"] == ["bukan json <b>x</b>"], repr(seen["streamLines"]))
    expect(seen["replHistory"] == "40 + 2", repr(seen["replHistory"]))
    expect(seen["savedPath"] == "catatan/baru.trv", seen["savedPath"])
    expect((seen["afterPreviousTab"], seen["afterNextTab"]) == ("halo_dunia_starter.trv", "baru.trv"),
           f"{seen['afterPreviousTab']} {seen['afterNextTab']}")
    expect(seen["dialogs"] == ["Simpan sebagai (path di workspace):", 'Simpan file "baru.trv" sebelum menutup?'],
           repr(seen["dialogs"]))
    with open(os.path.join(s.cwd, "workspace", "catatan", "baru.trv")) as f:
        expect(f.read() == "cetak(5)\ncetak(6)", "the closed tab was not saved first")
    expect(seen["breakpointGlyphs"] == 1, repr(seen["breakpointGlyphs"]))
    expect("B2" in seen["debugConsole"] and seen["debugConsole"][-1] == "■ Debug dihentikan", repr(seen["debugConsole"]))
    expect(seen["paletteOpen"] and seen["paletteZen"] == ["view.zen"] and seen["paletteClosed"], "the palette")
    expect(0 < len(seen["suggestions"]) <= 6 and all(re.search(r" · \d+%$", t) for t in seen["suggestions"]),
           repr(seen["suggestions"]))
    expect(seen["accepted"].startswith("misal ") and seen["suggestionsClosed"], repr(seen["accepted"]))
    expect(seen["keyboard"] == ["ꦲꦤ ", "ꦲꦤ", "Spasi"], repr(seen["keyboard"]))
    expect(seen["settingsAfterBadJson"] and seen["themeAfterBadJson"], "unreadable settings did not fall back")
    expect(os.path.getsize(screenshot) > 10000, "the screenshot is empty")


if __name__ == "__main__":
    need("node")
    with tempfile.TemporaryDirectory(prefix="tarvo-studio-page-") as tmp:
        try:
            if sys.argv[2] == "browser":
                check_browser(tmp, os.path.abspath(sys.argv[3]))
            else:
                {"page": check_page, "routes": check_routes}[sys.argv[2]](tmp)
        except Failure as failure:
            print(f"GAGAL: {failure}")
            sys.exit(1)
