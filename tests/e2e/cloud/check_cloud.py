#!/usr/bin/env python3
"""The cloud platform end to end: a scaffolded project served by `tarvo web dev`
on a free loopback port, checked with curl, raw sockets, node (its `net`
module and its WebSocket) and a headless browser, then stopped by its pid.

    check_cloud.py TARVO CHECK     CHECK: cli, http, live, browser
"""
import hashlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from e2e_support import SKIP, Failure, expect, free_port, need  # noqa: E402

RFC_KEY = "dGhlIHNhbXBsZSBub25jZQ=="
RFC_ACCEPT = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo="

COMPONENT_FN = """// Membuat komponen penghitung dan menuliskan render-nya.
misal k = web_komponen_reaktif_buat("Penghitung", {"hitung": 0}, "<b id=\\"nilai\\">{{hitung}}</b><button id=\\"tambah\\" w-click=\\"tambah\\" w-params='{\\"step\\":5}'>+</button>")
misal r = web_komponen_render_ssr(k)
tulis_berkas(KELUARAN, ke_json({"cid": k["cid"], "token": k["mount_token"], "html": r["html_ssr"]}))
"""



def run(tarvo, args, cwd):
    return subprocess.run([tarvo] + args, cwd=cwd, capture_output=True, timeout=60)


class DevServer:
    """`tarvo web dev DIR -p PORT`, up once its banner is out, stopped by its pid."""

    def __init__(self, tarvo, cwd, project):
        self.port = free_port()
        self.proc = subprocess.Popen([tarvo, "web", "dev", project, "-p", str(self.port)], cwd=cwd,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        lines = []
        while True:
            line = self.proc.stdout.readline().decode()
            if not line:
                raise Failure("dev server ended: " + "".join(lines) + self.proc.stderr.read().decode())
            lines.append(line)
            if "Tekan Ctrl+C" in line:
                break
        self.banner = "".join(lines)

    def stop(self):
        os.kill(self.proc.pid, signal.SIGTERM)
        self.proc.wait(timeout=10)


def curl(port, path, *extra):
    out = subprocess.run(["curl", "-si", "--max-time", "10", *extra, f"http://127.0.0.1:{port}{path}"],
                         capture_output=True, timeout=30).stdout
    head, _, body = out.partition(b"\r\n\r\n")
    lines = head.decode().split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return int(lines[0].split()[1]), headers, body


def raw(port, data, want=None):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(data)
        got = b""
        while want is None or len(got) < want:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
        return got


def project(tarvo, tmp, functions=None, env=None):
    proc = run(tarvo, ["web", "init", "demo"], tmp)
    expect(proc.returncode == 0, proc.stderr.decode())
    root = os.path.join(tmp, "demo")
    config_path = os.path.join(root, "tarvoweb.json")
    with open(config_path) as f:
        config = json.load(f)
    config["functions"] = functions or {}
    config["env"] = env or {}
    with open(config_path, "w") as f:
        json.dump(config, f)
    return root


def check_cli(tarvo, tmp):
    proc = run(tarvo, ["web", "init", "demo"], tmp)
    out = proc.stdout.decode().splitlines()
    expect(proc.returncode == 0 and len(out) == 10, proc.stdout.decode())
    expect(out[1] == "📂 Direktori   : ./demo" and out[7] == "   cd demo", out)
    root = os.path.join(tmp, "demo")
    expect(os.path.getsize(os.path.join(root, "api", "halo.trv")) == 259, "halo.trv size")
    text = open(os.path.join(root, "tarvoweb.json"), encoding="utf-8").read()
    config = json.loads(text, object_pairs_hook=list)
    expect(len(config) == 15 and not text.endswith("\n") and text.startswith('{\n  "name": "demo",'), text)
    expect(dict(config)["crons"] == [[("path", "/api/sync"), ("schedule", "0 0 * * *")]], text)
    expect(dict(config)["regions"] == ["jkt1", "sgp1", "syd1", "fra1", "iad1"] and dict(config)["env"] == [], text)
    # The top-level deploy and the one under `web` take the same road.
    os.makedirs(os.path.join(tmp, "d"))
    with open(os.path.join(tmp, "d", "tarvoweb.json"), "w") as f:
        f.write('["a"]')
    for args in (["deploy", "d"], ["web", "deploy", "d"]):
        proc = run(tarvo, args, tmp)
        expect(proc.returncode == 1, proc)
        expect(proc.stdout.decode().splitlines() == ["🚀 Menyiapkan Deployment Atomik TarvoWeb Cloud...",
                                                    "   Direktori Sumber: d", "   Target Lingkungan: Preview Subdomain"],
               proc.stdout)
        expect(proc.stderr.decode().startswith(
            "❌ Gagal melakukan deployment: Sintaks tarvoweb.json tidak valid: invalid length 5, expected struct "
            "TarvoWebConfig with 15 elements"), proc.stderr)
    proc = run(tarvo, ["deploy", "demo", "--prod"], tmp)
    lines = proc.stdout.decode().splitlines()
    expect(proc.returncode == 0 and "   Target Lingkungan: Production (Utama)" in lines, lines)
    expect(any(l.startswith("  Production URL  : http://localhost:8088/?_tarvo_project=demo") for l in lines), lines)
    expect(lines[-1] == "💡 Pantau metrik & log realtime: tarvo web metrics --proyek demo", lines)
    # A port already taken: the heading, then the failure.
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        proc = run(tarvo, ["web", "dev", "demo", "-p", str(taken.getsockname()[1])], tmp)
    expect(proc.returncode == 1 and len(proc.stdout.decode().splitlines()) == 3, proc)
    expect(proc.stderr.decode().startswith("❌ Gagal menjalankan server gateway dev: Gagal mengikat port gateway "),
           proc.stderr)
    # The dashboard alone: no deployment, every figure 0.
    port = free_port()
    dash = subprocess.Popen([tarvo, "web", "dashboard", "-p", str(port)], cwd=tmp, stdout=subprocess.PIPE)
    try:
        lines = [dash.stdout.readline().decode() for _ in range(3)]
        expect(lines[1] == f"🚀 Dashboard aktif di: http://localhost:{port}/_tarvo/dashboard\n", lines)
        status, _, body = curl(port, "/_tarvo/dashboard")
        page = body.decode()
        expect(status == 200 and "Belum ada deployment." in page and ">0 ms</div>" in page, page[:200])
        status, _, body = curl(port, "/")
        expect(status == 200 and len(body) == 396, body)
    finally:
        os.kill(dash.pid, signal.SIGTERM)
        dash.wait(timeout=10)


def check_http(tarvo, tmp):
    need("curl")
    echo = os.path.join(tmp, "gema.json")
    root = project(tarvo, tmp, functions={"/api/putar": {"max_duration_sec": 1}}, env={"KELUARAN": echo})
    with open(os.path.join(root, "api", "gema.trv"), "w") as f:
        f.write("tulis_berkas(KELUARAN, ke_json(permintaan))\n")
    with open(os.path.join(root, "api", "galat.trv"), "w") as f:
        f.write("misal a = 1\nmisal b = a + tidak_ada\n")
    with open(os.path.join(root, "api", "putar.trv"), "w") as f:
        f.write("selama benar {\n}\n")
    with open(os.path.join(root, "api", "rusak.trv"), "w") as f:
        f.write("fungsi (\n")
    server = DevServer(tarvo, tmp, "demo")
    try:
        port = server.port
        expect(f"   - Aplikasi Utama : http://localhost:{port}" in server.banner, server.banner)
        index = open(os.path.join(root, "public", "index.html"), "rb").read()
        tag = '"' + hashlib.sha256(index).hexdigest() + '"'
        status, h, body = curl(port, "/")
        expect(status == 200 and body == index, (status, h))
        expect(h["etag"] == tag and h["cache-control"] == "public, max-age=0, must-revalidate", h)
        expect(h["x-tarvo-cache"] == "HIT" and h["x-powered-by"] == "TarvoWeb Cloud Edge", h)
        expect(h["x-tarvo-edge-region"] == "jkt1-raverazad", h)
        deployment = h["x-tarvo-deployment-id"]
        expect(len(deployment) == 14 and deployment.startswith("dpl_") and
               all(c in "0123456789abcdef" for c in deployment[4:]), deployment)
        expect("connection" not in h, h)  # kept alive
        status, h, body = curl(port, "/", "-H", f"If-None-Match: {tag}")
        expect(status == 304 and h["content-length"] == "0" and body == b"", (status, h, body))
        status, h, body = curl(port, "/missing.png")
        expect(status == 200 and body == index and "etag" not in h, (status, h))
        status, h, body = curl(port, "/api/halo")
        answer = json.loads(body)
        expect(status == 200 and h["x-tarvo-edge-fn"] == "halo.trv" and h["x-tarvo-execution-time"] == "1.2ms", h)
        expect(list(answer) == ["status", "endpoint", "waktu"] and answer["status"] == "sukses" and
               answer["endpoint"] == "/api/halo" and answer["waktu"].endswith("+00:00"), answer)

        status, h, body = curl(port, "/_tarvo/api/telemetry")
        t = json.loads(body)
        expect(t["total_requests"] == 4 and t["cache_hit_rate_pct"] == 50.0, t)
        expect((t["avg_lcp_ms"], t["avg_fid_ms"], t["avg_cls"], t["avg_ttfb_ms"]) == (420.0, 12.0, 0.01, 45.0), t)
        expect(t["region_breakdown"] == {"jkt1": 4} and b'"avg_lcp_ms":420.0' in body, body)
        status, h, body = curl(port, "/_tarvo/api/deployments")
        deployments = json.loads(body, object_pairs_hook=list)
        expect(len(deployments) == 1 and len(deployments[0]) == 16, body[:300])
        d = dict(deployments[0])
        expect([k for k, _ in deployments[0]][:4] == ["id", "project_name", "target", "state"], deployments[0][:4])
        expect(d["target"] == "Development" and d["state"] == "Ready" and d["id"] == deployment, d["target"])
        expect(b"demo" in curl(port, "/_tarvo/dashboard")[2] and curl(port, "/_tarvo/api/x")[0] == 200, "dashboard")

        probe = os.path.join(tmp, "skrip.trv")
        with open(probe, "w") as f:
            f.write("cetak(web_komponen_klien_script())\n")
        script = run(tarvo, [probe], tmp).stdout
        status, h, body = curl(port, "/_tarvo/live.js")
        expect(status == 200 and body + b"\n" == script and h["cache-control"] == "public, max-age=3600", h)

        missing = raw(port, b"GET /_tarvo/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n\r\n")
        expect(missing == b"HTTP/1.1 400 Bad Request\r\n\r\nMissing Sec-WebSocket-Key" and len(missing) == 53, missing)
        status, h, body = curl(port, "/_tarvo/dashboard", "-H", "Host: evil.test")
        expect(status == 403 and body == b"Host tidak diizinkan", (status, body))
        foreign = raw(port, ("GET /_tarvo/live HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: http://evil.test\r\n"
                             "Sec-WebSocket-Key: %s\r\n\r\n" % (port, RFC_KEY)).encode())
        expect(foreign == b"HTTP/1.1 403 Forbidden\r\n\r\nOrigin tidak diizinkan", foreign)

        status, h, body = curl(port, "/api/galat")
        galat = json.loads(body)["galat"]
        expect(status == 500 and galat.startswith("Kesalahan Eksekusi Serverless: Runtime { pesan: ") and
               ", baris: 2, " in galat, galat)
        status, h, body = curl(port, "/api/rusak")
        expect(status == 500 and json.loads(body)["galat"].startswith("Parser error pada rusak.trv: ") and
               h["content-type"] == "application/json", (h, body))
        started = time.monotonic()
        status, h, body = curl(port, "/api/putar")
        expect(status == 500 and time.monotonic() - started < 3, (status, time.monotonic() - started))
        expect("Batas waktu eksekusi serverless (1 detik) terlampaui" in json.loads(body)["galat"], body)
        # Nothing here was served to a foreign Host, and keep-alive carries two requests.
        two = raw(port, b"GET /api/x HTTP/1.1\r\nHost: localhost\r\n\r\nGET / HTTP/1.1\r\nHost: localhost\r\n"
                        b"Connection: close\r\n\r\n")
        expect(two.count(b"HTTP/1.1 200 OK") == 2 and b"connection: close" in two.split(b"HTTP/1.1 200 OK")[2], two)
        expect(raw(port, b"GET\r\n\r\n") == b"", "one-word request line")
        # The request as received, its query as sent and a body waited for
        # with "100 Continue" reach the function whole.
        status, h, body = curl(port, "/api/gema?a=%41", "--data-binary", "x" * 5000)
        expect(status == 200 and json.loads(body)["endpoint"] == "/api/gema", (status, body))
        seen = json.load(open(echo))
        expect(seen["metode"] == "POST" and seen["jalur"] == "/api/gema" and seen["kueri"] == {"a": "%41"}, seen)
        expect(seen["badan"].startswith("POST /api/gema?a=%41 HTTP/1.1\r\n") and
               seen["badan"].endswith("\r\n\r\n" + "x" * 5000), seen["badan"][:200])
    finally:
        server.stop()


NODE_RAW = r"""
const net = require("net");
const [port, key] = process.argv.slice(1);
const s = net.connect(Number(port), "127.0.0.1");
let got = Buffer.alloc(0), step = 0;
const masked = (op, payload) => {
  const mask = Buffer.from([1, 2, 3, 4]);
  const body = Buffer.from(payload).map((b, i) => b ^ mask[i % 4]);
  return Buffer.concat([Buffer.from([0x80 | op, 0x80 | body.length]), mask, body]);
};
s.on("connect", () => s.write("GET /_tarvo/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n" +
  "Connection: Upgrade\r\nSec-WebSocket-Key: " + key + "\r\nSec-WebSocket-Version: 13\r\n\r\n"));
s.on("data", (d) => {
  got = Buffer.concat([got, d]);
  if (step === 0 && got.includes("\r\n\r\n")) {
    const head = got.slice(0, got.indexOf("\r\n\r\n")).toString();
    console.log(head.split("\r\n").find((l) => l.startsWith("Sec-WebSocket-Accept: ")));
    got = got.slice(got.indexOf("\r\n\r\n") + 4); step = 1;
    s.write(masked(9, "abc"));
  }
  if (step === 1 && got.length >= 5) {
    console.log(got.slice(0, 5).toString("hex")); got = got.slice(5); step = 2;
    s.write(masked(8, Buffer.from([3, 0xe8])));
  }
  if (step === 2 && got.length >= 4) { console.log(got.slice(0, 4).toString("hex")); step = 3; }
});
s.on("close", () => console.log("closed"));
"""

NODE_WS = r"""
const [port, cid, token] = process.argv.slice(1);
const ws = new WebSocket("ws://127.0.0.1:" + port + "/_tarvo/live");
const sends = [
  { tipe: "event", cid, event: "tambah", params: { step: 5 } },
  { tipe: "mount", cid },
  { tipe: "mount", cid, token },
  { tipe: "event", cid, event: "tambah", params: { step: 5 } },
];
let i = 0;
ws.onopen = () => ws.send(JSON.stringify(sends[i++]));
ws.onmessage = (m) => {
  console.log(m.data);
  if (i < sends.length) ws.send(JSON.stringify(sends[i++])); else ws.close();
};
ws.onclose = () => process.exit(0);
setTimeout(() => process.exit(3), 10000);
"""


def node(script, *args):
    flags = ["--experimental-websocket"] if "WebSocket" in script else []
    proc = subprocess.run(["node", *flags, "-e", script, *args], capture_output=True, timeout=30)
    expect(proc.returncode == 0, proc.stderr.decode())
    return proc.stdout.decode().splitlines()


def component_project(tarvo, tmp):
    out = os.path.join(tmp, "komponen.json")
    root = project(tarvo, tmp, env={"KELUARAN": out})
    with open(os.path.join(root, "api", "komponen.trv"), "w") as f:
        f.write(COMPONENT_FN)
    return out


def ws_frame(op, payload, fin=True, masked=True, length=None):
    n = len(payload) if length is None else length
    head = bytes([(0x80 if fin else 0) | op])
    bit = 0x80 if masked else 0
    if n < 126:
        head += bytes([bit | n])
    elif n < 65536:
        head += bytes([bit | 126]) + n.to_bytes(2, "big")
    else:
        head += bytes([bit | 127]) + n.to_bytes(8, "big")
    if not masked:
        return head + payload
    mask = b"\x01\x02\x03\x04"
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def live_socket(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.sendall(("GET /_tarvo/live HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
               "Sec-WebSocket-Key: %s\r\n\r\n" % (port, RFC_KEY)).encode())
    got = b""
    while b"\r\n\r\n" not in got:
        got += s.recv(4096)
    return s, got.split(b"\r\n\r\n", 1)[1]


def read_all(s, already=b""):
    got = already
    while True:
        chunk = s.recv(65536)
        if not chunk:
            return got
        got += chunk


def check_framing(port, made):
    """Frames by their length: fragments joined, an unmasked frame closes 1002,
    a message above 1 MiB closes 1009."""
    s, rest = live_socket(port)
    mount = json.dumps({"tipe": "mount", "cid": made["cid"], "token": made["token"]}).encode()
    s.sendall(ws_frame(1, mount[:10], fin=False) + ws_frame(9, b"p") + ws_frame(0, mount[10:]))
    got = rest
    while got.count(b"\x81") < 1 or len(got) < 40:
        got += s.recv(65536)
    expect(got.startswith(b"\x8a\x01p") and b'"tipe":"mounted"' in got, got[:80])
    s.sendall(ws_frame(1, b"{}", masked=False))
    expect(read_all(s).endswith(b"\x88\x02\x03\xea"), "unmasked frame")
    s.close()
    s, rest = live_socket(port)
    s.sendall(ws_frame(1, b"", length=2 * 1024 * 1024)[:14])
    expect(read_all(s, rest) == b"\x88\x02\x03\xf1", "oversized message")
    s.close()


def check_live(tarvo, tmp):
    need("node")
    out = component_project(tarvo, tmp)
    server = DevServer(tarvo, tmp, "demo")
    try:
        lines = node(NODE_RAW, str(server.port), RFC_KEY)
        expect(lines == ["Sec-WebSocket-Accept: " + RFC_ACCEPT, "8a03616263", "880203e8", "closed"], lines)
        status, _, _ = curl(server.port, "/api/komponen")
        expect(status == 200, status)
        made = json.load(open(out))
        replies = [json.loads(l) for l in node(NODE_WS, str(server.port), made["cid"], made["token"])]
        expect(replies[0]["tipe"] == "error" and replies[0]["error"] == "Komponen belum di-mount pada koneksi ini" and
               replies[0]["cid"] == made["cid"] and "version" in replies[0], replies[0])
        expect(replies[1]["error"] == "Token hidrasi tidak valid (Anti-Tampering)", replies[1])
        expect(replies[2]["tipe"] == "mounted", replies[2])
        expect(replies[3]["tipe"] == "patch" and any("<b id=\"nilai\">5.0</b>" in d["value"]
                                                     for d in replies[3]["diffs"]), replies[3])
        check_framing(server.port, made)
    finally:
        server.stop()


STAND_IN = r"""
// Serves the page and forwards everything under /_tarvo/ (the WebSocket
// upgrade included) to the edge server, byte for byte.
const http = require("http"), net = require("net"), fs = require("fs");
const [edge, page, report] = process.argv.slice(1);
const forward = (req, head, client) => {
  const upstream = net.connect(Number(edge), "127.0.0.1", () => {
    let text = req.method + " " + req.url + " HTTP/1.1\r\n";
    for (let i = 0; i < req.rawHeaders.length; i += 2) text += req.rawHeaders[i] + ": " + req.rawHeaders[i + 1] + "\r\n";
    upstream.write(text + "\r\n"); upstream.write(head);
    upstream.pipe(client); client.pipe(upstream);
  });
  upstream.on("error", () => client.destroy()); client.on("error", () => upstream.destroy());
};
const server = http.createServer((req, res) => {
  if (req.url.startsWith("/_tarvo/")) return forward(req, Buffer.alloc(0), req.socket);
  if (req.url.startsWith("/hasil")) {
    // Written aside and renamed: the check polls for the file and must never find it empty.
    fs.writeFileSync(report + ".tmp", decodeURIComponent(req.url.split("=")[1]));
    fs.renameSync(report + ".tmp", report);
    res.end();
    return;
  }
  res.setHeader("content-type", "text/html; charset=utf-8"); res.end(fs.readFileSync(page));
});
server.on("upgrade", (req, socket, head) => forward(req, head, socket));
server.listen(0, "127.0.0.1", () => console.log(server.address().port));
"""

PAGE = """<!doctype html><html><body>
@COMPONENT@
<script src="/_tarvo/live.js"></script>
<script>
setTimeout(() => document.getElementById("tambah").click(), 1500);
const watch = setInterval(() => {
  const value = document.getElementById("nilai").textContent;
  if (value !== "0.0") { clearInterval(watch); fetch("/hasil?nilai=" + encodeURIComponent(value)); }
}, 100);
</script>
</body></html>
"""


def check_browser(tarvo, tmp):
    need("node")
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("dilewati: chromium tidak terpasang")
        sys.exit(SKIP)
    out = component_project(tarvo, tmp)
    server = DevServer(tarvo, tmp, "demo")
    stand_in = browser = None
    try:
        expect(curl(server.port, "/api/komponen")[0] == 200, "component")
        made = json.load(open(out))
        page = os.path.join(tmp, "halaman.html")
        with open(page, "w") as f:
            f.write(PAGE.replace("@COMPONENT@", made["html"]))
        report = os.path.join(tmp, "hasil.txt")
        stand_in = subprocess.Popen(["node", "-e", STAND_IN, str(server.port), page, report], stdout=subprocess.PIPE)
        port = int(stand_in.stdout.readline())
        browser = subprocess.Popen([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                                    "--user-data-dir=" + os.path.join(tmp, "profil"), f"http://127.0.0.1:{port}/"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not os.path.exists(report) and time.monotonic() < deadline and browser.poll() is None:
            time.sleep(0.2)
        expect(os.path.exists(report), "the page never saw the patch")
        expect(open(report).read() == "5.0", open(report).read())
    finally:
        for proc in (browser, stand_in):
            if proc and proc.poll() is None:
                os.kill(proc.pid, signal.SIGTERM)
                proc.wait(timeout=10)
        server.stop()


def main():
    tarvo, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    tmp = tempfile.mkdtemp(prefix="tarvo-cloud-")
    try:
        {"cli": check_cli, "http": check_http, "live": check_live, "browser": check_browser}[check](tarvo, tmp)
    except Failure as f:
        print("GAGAL:", f)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("lulus")
    return 0


if __name__ == "__main__":
    sys.exit(main())
