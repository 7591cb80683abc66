"""End-to-end checks of `tarvo broadcast`: the launcher is started on a free
loopback port in a temporary folder, spoken to over raw sockets, curl, node and
a headless browser, and stopped by its pid.

usage: check_broadcast.py TARVO CHECK"""
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from e2e_support import Failure, expect, free_port, need, need_browser  # noqa: E402

TARVO = os.path.abspath(sys.argv[1])
KEY = "dGhlIHNhbXBsZSBub25jZQ=="



class Launcher:
    def __init__(self, cwd, *args):
        self.port = free_port()
        self.proc = subprocess.Popen([TARVO, "broadcast", "-p", str(self.port), *args], cwd=cwd,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.banner = ""
        for line in self.proc.stdout:
            self.banner += line
            if line.startswith("⚠️"):
                break
        expect("Tekan Ctrl+C" in self.banner, "banner not printed: " + self.banner)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()


def raw(port, data, read=True):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR) if not read else None
        out = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return out
            out += chunk


def mask_frame(opcode, payload, fin=True):
    key = os.urandom(4)
    head = bytes([(0x80 if fin else 0) | opcode])
    n = len(payload)
    if n < 126:
        head += bytes([0x80 | n])
    elif n < 65536:
        head += bytes([0x80 | 126]) + struct.pack(">H", n)
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", n)
    return head + key + bytes(b ^ key[i % 4] for i, b in enumerate(payload))


class Client:
    def __init__(self, port, path="/ws", method="GET", extra=""):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.sendall((f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {KEY}\r\n"
                           f"Sec-WebSocket-Version: 13\r\n{extra}\r\n").encode())
        self.buf = b""
        while b"\r\n\r\n" not in self.buf:
            chunk = self.sock.recv(4096)
            expect(chunk, "closed during the handshake")
            self.buf += chunk
        self.head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        self.head += b"\r\n\r\n"

    def _need(self, n):
        while len(self.buf) < n:
            chunk = self.sock.recv(65536)
            expect(chunk, "connection closed while a frame was expected")
            self.buf += chunk

    def frame(self):
        self._need(2)
        opcode, n = self.buf[0] & 0x0F, self.buf[1] & 0x7F
        at = 2
        if n == 126:
            self._need(4)
            n, at = struct.unpack(">H", self.buf[2:4])[0], 4
        elif n == 127:
            self._need(10)
            n, at = struct.unpack(">Q", self.buf[2:10])[0], 10
        self._need(at + n)
        payload, self.buf = self.buf[at:at + n], self.buf[at + n:]
        return opcode, payload

    def text(self):
        opcode, payload = self.frame()
        expect(opcode == 1, f"expected a text frame, got opcode {opcode}")
        return payload.decode()

    def send(self, data):
        self.sock.sendall(data)

    def close(self):
        self.sock.close()


def status(port):
    answer = raw(port, b"GET /api/status HTTP/1.1\r\n\r\n")
    return json.loads(answer.split(b"\r\n\r\n", 1)[1])


def check_http(cwd):
    need("curl")
    with Launcher(cwd) as srv:
        p = srv.port
        expect(f"  🖥️  MCR Master Console : http://localhost:{p} (atau http://127.0.0.1:{p})\n" in srv.banner,
               "console row")
        expect(srv.banner.rstrip("\n").endswith(
            "⚠️  Peladen hanya terjangkau dari komputer ini; jalankan dengan --bind 0.0.0.0 agar ponsel di "
            "jaringan Wi-Fi dapat terhubung."), "loopback warning last")
        expect("\x1b[" not in srv.banner, "colour on a pipe")

        def curl(*args):
            return subprocess.run(["curl", "-s", "-i", *args], capture_output=True, check=True).stdout

        base = f"http://127.0.0.1:{p}"
        expect(curl(base + "/nope") == b"HTTP/1.1 404 NOT FOUND\r\nContent-Type: text/plain\r\nContent-Length: 24"
               b"\r\n\r\nEndpoint tidak ditemukan", "404 answer")
        expect(curl("-X", "OPTIONS", base + "/api/tally") == b"HTTP/1.1 204 NO CONTENT\r\nAccess-Control-Allow-Origin: "
               b"*\r\nAccess-Control-Allow-Methods: GET, HEAD, POST, OPTIONS\r\nAccess-Control-Allow-Headers: "
               b"Content-Type\r\nContent-Length: 0\r\n\r\n", "preflight")
        expect(curl("-X", "POST", base + "/api/tally?prog=a&prev=b").startswith(b"HTTP/1.1 404 NOT FOUND"), "POST 404")
        get = curl(base + "/")
        head = curl("-I", base + "/")
        expect(get.startswith(head) and len(get) > len(head), "HEAD is the GET head without the body")
        expect(b"\r\nService-Worker-Allowed: /\r\n" in curl(base + "/sw.js"), "service worker header")
        st = subprocess.run(["curl", "-s", base + "/api/status"], capture_output=True, check=True).stdout.decode()
        ts = json.loads(st)["timestamp"]
        expect(st == '{"studio":"Tarvo Raverazad Broadcast Studio","status":"ONLINE_OB_VAN","program_aktif":'
               '"cam_a_wide","preview_aktif":"cam_a_close","klien_terhubung":0,"pwa_service_worker":'
               f'"ACTIVE_V2_OFFLINE_RESILIENT","timestamp":{ts}}}', "status body: " + st)
        expect(curl("-H", "Origin: http://evil.example", base + "/api/tally?prog=x&prev=y") ==
               b"HTTP/1.1 403 FORBIDDEN\r\nContent-Type: text/plain\r\nContent-Length: 31\r\n\r\n"
               b"Permintaan lintas situs ditolak", "cross-site tally refused")
        expect(status(p)["program_aktif"] == "cam_a_wide", "refused tally changed nothing")
        # The working folder's style sheet wins over the built-in one, and only while it is there.
        folder = os.path.join(cwd, "src/web/broadcast_assets")
        os.makedirs(folder)
        with open(os.path.join(folder, "style.css"), "w") as f:
            f.write("body{color:red}")
        expect(curl(base + "/style.css").endswith(b"\r\n\r\nbody{color:red}"), "working-folder style sheet")
        os.remove(os.path.join(folder, "style.css"))
        expect(b"--red-prog" in curl(base + "/style.css"), "embedded style sheet")


def check_raw(cwd):
    with Launcher(cwd) as srv:
        p = srv.port
        c = Client(p, "/ws?x=1", "POST")
        expect(c.head == b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               b"Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n", "101 answer: %r" % c.head)
        expect(json.loads(c.text())["type"] == "TALLY_UPDATE", "greeting")
        c.send(mask_frame(1, b"one") + mask_frame(1, b"two"))
        expect((c.text(), c.text()) == ("one", "two"), "two frames in one write")
        big = mask_frame(1, b"x" * 3000)
        c.send(big[:7])
        c.send(big[7:])
        expect(c.text() == "x" * 3000, "split frame")
        c.send(mask_frame(1, b"frag", fin=False) + mask_frame(0, b"ment", fin=False) + mask_frame(0, b"ed"))
        expect(c.text() == "fragmented", "fragmented message")
        c.send(mask_frame(9, b"abc"))
        expect(c.frame() == (10, b"abc"), "pong")
        c.send(mask_frame(1, b"y" * (64 * 1024 + 1)))
        expect(c.frame() == (8, b"\x03\xf1"), "close 1009 above 64 KiB")
        c.close()
        d = Client(p)
        d.text()
        d.send(mask_frame(8, b"\x03\xe8"))
        expect(d.frame() == (8, b"\x03\xe8"), "close answered")
        expect(d.sock.recv(10) == b"", "closed after the close frame")
        d.close()
        no_key = raw(p, f"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:{p}\r\nUpgrade: websocket\r\n\r\n".encode())
        expect(no_key == b"", "no key: closed unanswered")
        foreign = raw(p, f"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:{p}\r\nUpgrade: websocket\r\nOrigin: http://evil."
                         f"example\r\nSec-WebSocket-Key: {KEY}\r\n\r\n".encode())
        expect(foreign.startswith(b"HTTP/1.1 403 FORBIDDEN\r\n"), "foreign origin refused")
        expect(raw(p, b"GET\r\n\r\n") == b"", "one-word request line closed unanswered")
        with socket.create_connection(("127.0.0.1", p)) as s:  # a head that never ends stays within its cap
            s.sendall(b"GET /" + b"a" * 9000)
            expect(s.recv(100).startswith(b"HTTP/1.1 404"), "head cut at 8 KiB")


def check_relay(cwd):
    with Launcher(cwd) as srv:
        p = srv.port
        a, b = Client(p), Client(p)
        ga = json.loads(a.text())
        expect(list(ga) == ["type", "program", "preview", "timestamp"] and ga["program"] == "cam_a_wide" and
               ga["preview"] == "cam_a_close", "greeting members")
        b.text()
        expect(status(p)["klien_terhubung"] == 2, "two clients")
        a.send(mask_frame(1, b'{"type":"REQUEST_INITIAL_TALLY"}'))
        expect(json.loads(a.text())["type"] == "TALLY_UPDATE", "asker answered")
        update = b'{"type":"TALLY_UPDATE","program":"cam_b_wide","preview":"cam_a_close","timestamp":1}'
        a.send(mask_frame(1, update))
        # b's first frame after the greeting is the relay: the request reached nobody else.
        expect(a.text() == update.decode() and b.text() == update.decode(), "update relayed to all")
        a.send(mask_frame(1, b"halo semua"))
        expect(a.text() == "halo semua" and b.text() == "halo semua", "plain text relayed")
        st = status(p)
        expect((st["program_aktif"], st["preview_aktif"]) == ("cam_b_wide", "cam_a_close"), "status follows")
        answer = raw(p, b"GET /api/tally?prog=cam_c_wide&prev=skycam_3d HTTP/1.1\r\n\r\n")
        expect(answer.endswith(b'\r\n\r\n{"sukses":true}'), "tally answer")
        for c in (a, b):
            m = json.loads(c.text())
            expect((m["program"], m["preview"]) == ("cam_c_wide", "skycam_3d"), "tally reaches all")
        b.send(mask_frame(8, b""))
        b.frame()
        expect(b.sock.recv(10) == b"", "closed after the close frame")  # the server has let b go by now
        b.close()
        expect(status(p)["klien_terhubung"] == 1, "closed clients are not counted")
        a.close()


def check_node(cwd):
    need("node")
    for asset in ("app.js", "sw.js"):
        path = os.path.join(os.path.dirname(__file__), "../../../src/web/broadcast_assets", asset)
        run = subprocess.run(["node", "--check", path], capture_output=True, text=True)
        expect(run.returncode == 0, f"node --check {asset}: {run.stderr}")
    with Launcher(cwd) as srv:
        manifest = json.loads(raw(srv.port, b"GET /manifest.json HTTP/1.1\r\n\r\n").split(b"\r\n\r\n", 1)[1])
        expect(list(manifest) == ["name", "short_name", "description", "start_url", "display", "orientation",
                                  "background_color", "theme_color", "icons", "shortcuts", "categories"],
               "manifest members in order")
        script = """
const url = process.argv[1];
const a = new WebSocket(url), b = new WebSocket(url);
const got = {a: [], b: []};
const done = () => { if (got.a.length === 2 && got.b.length === 2) {
  console.log(JSON.stringify(got)); a.close(); b.close(); } };
const greeted = () => { if (got.a.length === 1 && got.b.length === 1)
  a.send(JSON.stringify({type: 'TALLY_UPDATE', program: 'cam_a_close', preview: 'cam_a_wide', timestamp: 5})); };
a.onmessage = (e) => { got.a.push(JSON.parse(e.data)); greeted(); done(); };
b.onmessage = (e) => { got.b.push(JSON.parse(e.data)); greeted(); done(); };
"""
        run = subprocess.run(["node", "--experimental-websocket", "-e", script, f"ws://127.0.0.1:{srv.port}/ws"],
                             capture_output=True, text=True, timeout=30)
        expect(run.returncode == 0, "node client: " + run.stderr)
        got = json.loads(run.stdout)
        for side in ("a", "b"):
            expect(got[side][0]["type"] == "TALLY_UPDATE" and got[side][1]["program"] == "cam_a_close",
                   f"node client {side}: {got[side]}")


def check_cli(cwd):
    with Launcher(cwd) as srv:
        second = subprocess.run([TARVO, "broadcast", "-p", str(srv.port)], capture_output=True, text=True, cwd=cwd)
        expect(second.returncode == 1 and second.stdout == "", "second launcher: status 1, no banner")
        prefix = f"❌ Galat menjalankan MCR Broadcast Studio: Gagal mengikat antarmuka jaringan '127.0.0.1:{srv.port}': "
        expect(second.stderr.startswith(prefix) and len(second.stderr) > len(prefix) + 1, second.stderr)
    env = dict(os.environ, PATH="/nonexistent")  # no browser to start: the line is printed all the same
    for words, line in [
        (["broadcast", "kamera", "-c", "cam_b_close", "-p", "9000"],
         "📱 Membuka Viewfinder Kamera cam_b_close di http://localhost:9000/kamera?cam=cam_b_close\n"),
        (["mcr", "var"], "⚖️  Membuka Terminal VAR Dewan Wasit di http://localhost:8080/var\n"),
    ]:
        run = subprocess.run([TARVO, *words], capture_output=True, text=True, env=env, cwd=cwd)
        expect(run.returncode == 0 and run.stdout == line, f"{words}: {run.returncode} {run.stdout!r}")
    for words in (["broadcast", "run", "--port", "70000"], ["studio", "ide", "--bind", "0.0.0.0"],
                  ["studio", "run", "--port", "70000"]):
        run = subprocess.run([TARVO, *words], capture_output=True, text=True, cwd=cwd)
        expect(run.returncode == 2, f"{words}: status {run.returncode}")
    # `studio mcr` starts the same server.
    proc = subprocess.Popen([TARVO, "studio", "mcr", "-p", str(free_port())], cwd=cwd, stdout=subprocess.PIPE,
                            text=True)
    try:
        expect("OB VAN STANDALONE LAUNCHER" in proc.stdout.readline() + proc.stdout.readline() +
               proc.stdout.readline(), "studio mcr banner")
    finally:
        proc.kill()
        proc.wait()


def dump_dom(chromium, url, profile):
    run = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", f"--user-data-dir={profile}",
                          "--virtual-time-budget=5000", "--dump-dom", url], capture_output=True, text=True, timeout=90)
    return run.stdout


def check_browser(cwd):
    chromium = need_browser()
    with Launcher(cwd) as srv:
        p = srv.port
        base = f"http://127.0.0.1:{p}"
        expect('id="badge">● LIVE ON AIR (PROGRAM)<' in dump_dom(chromium, base + "/kamera?cam=cam_a_wide",
                                                               os.path.join(cwd, "p1")), "cam_a_wide on air")
        expect('id="badge">⚪ STANDBY (OFF-AIR)<' in dump_dom(chromium, base + "/kamera?cam=cam_b_wide",
                                                            os.path.join(cwd, "p2")), "cam_b_wide standby")
        # A phone on cam_a_close and the console in one browser, driven over its debugging protocol.
        chrome = subprocess.Popen([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                                   f"--user-data-dir={os.path.join(cwd, 'p3')}", "--remote-debugging-port=0",
                                   base + "/kamera?cam=cam_a_close"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
        try:
            for line in chrome.stderr:
                if "DevTools listening on ws://" in line:
                    devtools = int(line.split("ws://127.0.0.1:")[1].split("/")[0])
                    break
            console = DevToolsPage(devtools, page_socket(devtools, "PUT", "/json/new?" + base + "/"))
            phones = [t for t in json.loads(http_body(devtools, "GET", "/json/list")) if "/kamera" in t["url"]]
            phone = DevToolsPage(devtools, phones[0]["webSocketDebuggerUrl"])
            badge = "document.getElementById('badge').textContent"
            expect(phone.wait_for(badge, "● STANDBY PREVIEW"), "cam_a_close phone on preview")
            expect(console.wait_for("typeof socket !== 'undefined' && socket.readyState", 1), "console connected")
            console.evaluate("document.getElementById('btn-cut').click()")
            # The phone hears the cut twice, from the console in the same browser and relayed by the server,
            # and a tally sent before the cut may be relayed between the two: wait for the settled state.
            on_air = badge + " + '|' + document.getElementById('viewport').className"
            expect(phone.wait_for(on_air, "● LIVE ON AIR (PROGRAM)|program"),
                   "the cut turns the cam_a_close phone red: " + str(phone.evaluate(on_air)))
        finally:
            chrome.kill()
            chrome.wait()


def http_body(port, method, target):
    # The browser's debugging server keeps the connection open: read by Content-Length.
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(f"{method} {target} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += s.recv(65536)
        head, body = answer.split(b"\r\n\r\n", 1)
        length = int(next(line.split(b":")[1] for line in head.split(b"\r\n")
                          if line.lower().startswith(b"content-length")))
        while len(body) < length:
            body += s.recv(65536)
        return body.decode()


def page_socket(port, method, target):
    return json.loads(http_body(port, method, target))["webSocketDebuggerUrl"]


class DevToolsPage:
    def __init__(self, port, url):
        self.client = Client(port, url.split(str(port), 1)[1])
        self.next_id = 0

    def evaluate(self, expression):
        self.next_id += 1
        self.client.send(mask_frame(1, json.dumps({"id": self.next_id, "method": "Runtime.evaluate", "params": {
            "expression": expression, "returnByValue": True}}).encode()))
        while True:
            reply = json.loads(self.client.text())
            if reply.get("id") == self.next_id:
                return reply["result"]["result"].get("value")

    def wait_for(self, expression, value, limit_seconds=60):
        # Each round is a round trip through the page's event loop, so the
        # page's own messages are handled between them.  The limit is only a
        # bound for a page that never gets there: a loaded machine may need
        # many rounds.
        deadline = time.monotonic() + limit_seconds
        while time.monotonic() < deadline:
            if self.evaluate(expression) == value:
                return True
        return False


CHECKS = {"http": check_http, "raw": check_raw, "relay": check_relay, "node": check_node, "cli": check_cli,
          "browser": check_browser}

if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as tmp:
        try:
            CHECKS[sys.argv[2]](tmp)
        except Failure as failure:
            print("GAGAL:", failure)
            sys.exit(1)
