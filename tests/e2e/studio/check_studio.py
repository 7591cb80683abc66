"""End-to-end checks of `tarvo studio`: the server is started on a free
loopback port in a temporary folder (with a stand-in `xdg-open` that records
the address it is given), spoken to with curl, a raw socket client, node, lli
and python's json, and stopped by its pid.

usage: check_studio.py TARVO CHECK"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from e2e_support import SKIP, Failure, expect, free_port, need  # noqa: E402

TARVO = os.path.abspath(sys.argv[1])
RULE = "=" * 63



def fake_opener(cwd, search_path=None):
    """A folder holding an `xdg-open` that writes its argument to opened.txt,
    put before `search_path` (default: the caller's)."""
    bin_dir = os.path.join(cwd, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    path = os.path.join(bin_dir, "xdg-open")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{cwd}/opened.txt"\n')
    os.chmod(path, 0o755)
    return dict(os.environ, PATH=bin_dir + os.pathsep + (search_path or os.environ["PATH"]))


class Studio:
    def __init__(self, cwd, *args, port=None, search_path=None):
        self.cwd = os.path.join(cwd, "kerja")
        os.makedirs(self.cwd, exist_ok=True)
        self.port = port or free_port()
        self.proc = subprocess.Popen([TARVO, "studio", *args, "-p", str(self.port)], cwd=self.cwd,
                                     env=fake_opener(cwd, search_path), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True)
        self.banner = [self.proc.stdout.readline() for _ in range(5)]
        match = re.search(r"token=([0-9a-f]{64})$", self.banner[2].rstrip("\n"))
        expect(match is not None, "no token in the banner: %r" % self.banner)
        self.token = match.group(1)
        self.opened_file = os.path.join(cwd, "opened.txt")
        self.url = f"http://127.0.0.1:{self.port}"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()

    def curl(self, method, path, body=None, headers=(), token=True):
        args = ["curl", "-s", "-o", "-", "-w", "\n%{http_code}", "-X", method]
        if token:
            args += ["-H", f"X-Tarvo-Token: {self.token}"]
        for h in headers:
            args += ["-H", h]
        if body is not None:
            args += ["--data-binary", body]
        out = subprocess.run(args + [self.url + path], capture_output=True, text=True, timeout=120).stdout
        text, _, code = out.rpartition("\n")
        return int(code), text

    def api(self, method, path, body=None):
        code, text = self.curl(method, path, body)
        expect(code == 200, f"{method} {path}: status {code} {text}")
        return text


def check_banner(cwd):
    with Studio(cwd) as s:
        expect(s.banner == [RULE + "\n", "TARVO STUDIO (IDE MANDIRI LINTAS PLATFORM) AKTIF!\n",
                            f"   Buka browser Anda di: http://127.0.0.1:{s.port}/?token={s.token}\n",
                            "   Tekan Ctrl+C di terminal ini untuk keluar.\n", RULE + "\n"], repr(s.banner))
        expect(os.path.isdir(os.path.join(s.cwd, "workspace")), "workspace not created")
        expect(os.path.isdir(os.path.join(s.cwd, "target", "tarvo_compile")), "compile folder not created")
        s.api("GET", "/api/rate/status")  # the opener has run by the time a request is answered
        with open(s.opened_file) as f:
            expect(f.read() == f"http://127.0.0.1:{s.port}/?token={s.token}\n", "xdg-open not given the address")
        # A second start on the same port: one line on stderr, nothing made, status 0.
        other = os.path.join(cwd, "kedua")
        os.makedirs(other)
        second = subprocess.run([TARVO, "studio", "-p", str(s.port)], cwd=other, env=fake_opener(other),
                                capture_output=True, text=True, timeout=30)
        expect(second.returncode == 0, f"status {second.returncode}")
        expect(second.stdout == "", repr(second.stdout))
        expect(second.stderr == f"Gagal mengikat port {s.port}: Address already in use (os error 98)\n",
               repr(second.stderr))
        expect(sorted(os.listdir(other)) == ["bin"], repr(os.listdir(other)))
    # `studio ide` starts the same server.
    ide = os.path.join(cwd, "ide")
    os.makedirs(ide)
    with Studio(ide, "ide") as s:
        expect(s.banner[1] == "TARVO STUDIO (IDE MANDIRI LINTAS PLATFORM) AKTIF!\n", repr(s.banner))
        expect(json.loads(s.api("POST", "/api/run", "1 + 1"))["hasil"] == "2", "ide does not run")


def check_guard(cwd):
    token_refused = '{"sukses":false,"galat":"Akses ditolak: token sesi Studio tidak ada atau salah"}'
    host_refused = '{"sukses":false,"galat":"Akses ditolak: Host atau Origin tidak diizinkan"}'
    with Studio(cwd) as s:
        write = 'tulis_berkas("x.txt", "1")'
        cases = [
            (dict(token=False), token_refused),
            (dict(token=False, headers=["X-Tarvo-Token: " + "0" * 64]), token_refused),
            (dict(headers=["Origin: http://evil.example"]), host_refused),
            (dict(headers=["Host: evil.example"]), host_refused),
        ]
        for options, refusal in cases:
            code, text = s.curl("POST", "/api/run", write, **options)
            expect((code, text) == (403, refusal), f"{options}: {code} {text}")
        expect(not os.path.exists(os.path.join(s.cwd, "x.txt")), "a refused run wrote its file")
        expect(json.loads(s.api("GET", "/api/rate/status")) ==
               {"sukses": True, "limit": 120, "window_detik": 60, "current_count": 1, "sisa": 119},
               "refused requests were counted")
        head = subprocess.run(["curl", "-s", "-i", "-H", f"X-Tarvo-Token: {s.token}", "-d", "1",
                               s.url + "/api/run"], capture_output=True, text=True).stdout
        expect("access-control" not in head.lower(), head)
        code, _ = s.curl("GET", "/api/run")
        expect(code == 404, f"GET /api/run: {code}")


def check_run(cwd):
    with Studio(cwd) as s:
        expect(s.api("POST", "/api/run", "cetak(1)") == '{"sukses":true,"hasil":"nihil","output":["1"]}', "run")
        expect(s.api("POST", "/api/run", '{"source":"a"}') ==
               '{"sukses":false,"galat":"Galat Runtime [baris 1, kolom 1]: Variabel \'a\' belum didefinisikan"}',
               "runtime error")
        reply = json.loads(s.api("POST", "/api/check", json.dumps({"source": "misal = ;"})))
        expect(len(reply) == 1 and reply[0]["code"] == "parser-error", repr(reply))
        formatted = json.loads(s.api("POST", "/api/format", json.dumps({"source": "f() {\nx\n}"})))
        expect(formatted["source"] == "f() {\n    x\n}\n", repr(formatted))
        report = s.api("POST", "/api/playground/eval", "misal x = 5;")
        expect("\n  " in report and json.loads(report)["inferred_types"] == ["x: 5"], report)
        steps = json.loads(s.api("POST", "/api/debug/step", json.dumps({"source": "misal a = 1", "langkah": 3})))
        expect(steps["snapshots"][0]["variabel"] == {"a": "1"}, repr(steps))
        points = json.loads(s.api("POST", "/api/debug/breakpoints", json.dumps({"source": "a", "breakpoints": [1]})))
        expect(points["total_breakpoint_disetujui"] == 4, repr(points))
        snap = json.loads(s.api("POST", "/api/debug/snapshot", json.dumps({"source": "a\nb", "baris": 2})))
        expect(snap["baris_target"] == 2, repr(snap))


def check_stream(cwd):
    with Studio(cwd) as s:
        source = 'cetak("mulai")\nselama (!berkas_ada("go")) { }\ncetak("b\\nc")\nkembalikan 3'
        body = json.dumps({"source": source}).encode()
        with socket.create_connection(("127.0.0.1", s.port), timeout=60) as sock:
            sock.sendall((f"POST /api/run/stream HTTP/1.1\r\nHost: 127.0.0.1:{s.port}\r\n"
                          f"X-Tarvo-Token: {s.token}\r\nContent-Length: {len(body)}\r\n\r\n").encode() + body)
            received = b""
            first = b'data: {"t":"baris","isi":"mulai"}\n\n'
            while not received.endswith(first):
                chunk = sock.recv(4096)
                expect(chunk, "closed before the first event: %r" % received)
                received += chunk
            open(os.path.join(s.cwd, "go"), "w").close()
            while True:
                chunk = sock.recv(4096)
                if not chunk:
                    break
                received += chunk
        expected = (b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
                    b"Cache-Control: no-cache\r\nConnection: close\r\n\r\n" + first +
                    b'data: {"t":"baris","isi":"b\\nc"}\n\n' + b'data: {"t":"hasil","sukses":true,"hasil":"3"}\n\n')
        expect(received == expected, repr(received))
        code, text = s.curl("POST", "/api/run/stream", "misal = ;")
        expect(code == 200 and text.startswith('data: {"t":"galat","sukses":false,"galat":"Galat Sintaks'), text)


def check_repl(cwd):
    with Studio(cwd) as s:
        defined = json.loads(s.api("POST", "/api/repl/eval", json.dumps({"input": "fungsi f(x) { kembalikan x + 1 }"})))
        expect(defined["sukses"], repr(defined))
        called = json.loads(s.api("POST", "/api/repl/eval", json.dumps({"input": "f(41)"})))
        expect(called["hasil"] == "42", repr(called))
        expect(s.api("POST", "/api/repl/reset") == '{"sukses":true,"pesan":"REPL state direset"}', "reset")
        expect(s.api("GET", "/api/repl/vars") == '{"sukses":true,"variabel":{}}', "vars after reset")
        gone = json.loads(s.api("POST", "/api/repl/eval", json.dumps({"input": "f(1)"})))
        expect(not gone["sukses"], repr(gone))
        expect(s.api("POST", "/api/workspace/set", '{"dir":"proj"}') == '{"sukses":true,"workspace":"proj"}', "set")
        expect(os.path.isdir(os.path.join(s.cwd, "proj")), "workspace folder not made")


def check_compile(cwd):
    need("node", "lli")
    with Studio(cwd) as s:
        source = "fungsi main() { kembalikan 42 }\nfungsi tambah(a, b) { kembalikan a + b }"
        wasm = json.loads(s.api("POST", "/api/compile/wasm", json.dumps({"source": source, "nama": "x/../m"})))
        expect(wasm["path"] == "target/tarvo_compile/m.wasm" and wasm["ukuran_byte"] == 22, repr(wasm))
        folder = os.path.join(s.cwd, "target", "tarvo_compile")
        expect(os.path.isfile(os.path.join(folder, "m.html")), "no runner page")
        script = ("const b=require('fs').readFileSync(process.argv[1]);"
                  "if(!WebAssembly.validate(b))throw new Error('invalid');"
                  "WebAssembly.instantiate(b).then(({instance:i})=>console.log(i.exports.main(),i.exports.tambah(2,3)))")
        out = subprocess.run(["node", "-e", script, os.path.join(folder, "m.wasm")], capture_output=True, text=True)
        expect(out.stdout == "42 5\n", out.stdout + out.stderr)

        llvm = json.loads(s.api("POST", "/api/compile/llvm", json.dumps({"source": "misal x = 1 + 2; cetak(x);"})))
        expect(llvm["sukses"], repr(llvm))
        ran = subprocess.run(["lli", os.path.join(s.cwd, llvm["path"])], capture_output=True, text=True)
        expect(ran.returncode == 0 and float(ran.stdout) == 3, repr(ran))

        need("rustc")
        native = json.loads(s.api("POST", "/api/compile/native",
                                  json.dumps({"source": 'cetak("halo native")', "nama": "prog"})))
        expect(native["path"] == "target/tarvo_compile/prog.exe" and native["ekstensi"] == "exe", repr(native))
        exe = os.path.join(folder, "prog.exe")
        with open(exe, "rb") as f:
            expect(f.read(4) == b"\x7fELF", "not an ELF file")
        expect(subprocess.run([exe], capture_output=True, text=True).stdout == "halo native\n", "native output")
        expect(os.path.isfile(os.path.join(folder, "prog.rs")), "no Rust source beside the executable")


def check_files(cwd):
    with Studio(cwd) as s:
        saved = json.loads(s.api("POST", "/api/file/simpan", json.dumps({"nama": "a/b/c.trv", "konten": "héé"})))
        expect(saved["path"] == "workspace/a/b/c.trv" and saved["ukuran_byte"] == 5, repr(saved))
        expect(os.path.isdir(os.path.join(s.cwd, "workspace", "a", "b")), "folders not made")
        read = json.loads(s.api("POST", "/api/file/baca", json.dumps({"nama": "a/b/c.trv"})))
        expect(read["konten"] == "héé", repr(read))
        gone = json.loads(s.api("POST", "/api/file/hapus", json.dumps({"nama": "tidak_ada"})))
        expect(gone == {"sukses": False, "galat": "No such file or directory (os error 2)"}, repr(gone))
        os.symlink("/etc", os.path.join(s.cwd, "workspace", "etc"))
        for path, refusal in (("a/../b.trv", "Path tidak valid (path traversal dicegah)"),):
            reply = json.loads(s.api("POST", "/api/file/simpan", json.dumps({"nama": path, "konten": "x"})))
            expect(reply == {"sukses": False, "galat": refusal}, repr(reply))
        for path in ("/etc/passwd", "etc/passwd"):
            reply = json.loads(s.api("POST", "/api/file/baca", json.dumps({"nama": path})))
            expect(reply == {"sukses": False, "galat": "Path tidak valid"}, f"{path}: {reply}")
        os.makedirs(os.path.join(s.cwd, "contoh"))
        with open(os.path.join(s.cwd, "contoh", "halo.trv"), "w") as f:
            f.write('cetak("halo")')
        listing = json.loads(s.api("GET", "/api/file/list"))
        paths = [e["path"] for e in listing["berkas"]]
        expect(paths.index("a") < paths.index("a/b") < paths.index("a/b/c.trv"), repr(paths))
        expect(listing["total"] == len(listing["berkas"]) + 1, repr(listing))
        found = json.loads(s.api("POST", "/api/search", json.dumps({"q": "HÉ"})))
        expect([(h["path"], h["kolom"]) for h in found["hasil"]] == [("a/b/c.trv", 1)], repr(found))
        examples = json.loads(s.api("GET", "/api/contoh"))
        expect(examples == [{"name": "halo.trv", "content": 'cetak("halo")'}], repr(examples))
        dash = json.loads(s.api("GET", "/api/dashboard"))
        expect(dash["rate_limit"]["sisa"] == dash["rate_limit"]["limit"] - dash["rate_limit"]["terpakai"], repr(dash))
        made = json.loads(s.api("POST", "/api/proyek/init", '{"nama":"demo"}'))
        expect(made["sukses"] and os.path.getsize(os.path.join(s.cwd, "demo", ".gitignore")) == 36, repr(made))
        again = json.loads(s.api("POST", "/api/proyek/init", '{"nama":"demo"}'))
        expect(again == {"sukses": False, "galat": "Direktori 'demo' sudah ada"}, repr(again))
        outside = json.loads(s.api("POST", "/api/proyek/init", '{"nama":"../x"}'))
        expect(not outside["sukses"] and not os.path.exists(os.path.join(cwd, "x")), repr(outside))


def git(repo, *args):
    return subprocess.run(["git", "-C", repo, *args], capture_output=True, text=True, check=True).stdout


def check_git(cwd):
    need("git")
    repo = os.path.join(cwd, "repo")
    os.makedirs(repo)
    git(repo, "init", "-q")
    git(repo, "config", "user.email", "uji@contoh.id")
    git(repo, "config", "user.name", "Penguji")
    for name in ("a.txt", "b.txt"):
        with open(os.path.join(repo, name), "w") as f:
            f.write(name)
    with Studio(cwd) as s:
        commit = json.loads(s.api("POST", "/api/git/commit", json.dumps({"pesan": "pertama", "dir": repo})))
        expect(commit["sukses"] and commit["hash"] == git(repo, "log", "-1", "--format=%h").strip(), repr(commit))
        expect(commit["jumlah_berkas"] == 2, repr(commit))
        expect(commit["branch"] == git(repo, "symbolic-ref", "--short", "HEAD").strip(), repr(commit))
        again = json.loads(s.api("POST", "/api/git/commit", json.dumps({"pesan": "kedua", "dir": repo})))
        expect(not again["sukses"] and again["galat"].startswith("git commit gagal: "), repr(again))
        not_repo = json.loads(s.api("POST", "/api/git/commit", json.dumps({"pesan": "x", "dir": cwd})))
        expect(not_repo == {"sukses": False, "galat": f"Bukan repositori git: {cwd}"}, repr(not_repo))
        with open(os.path.join(repo, "a.txt"), "w") as f:
            f.write("berubah")
        with open(os.path.join(repo, "baru.txt"), "w") as f:
            f.write("baru")
        with open(os.path.join(repo, "siap.txt"), "w") as f:
            f.write("siap")
        git(repo, "add", "siap.txt")
        status = json.loads(s.api("POST", "/api/git/status", json.dumps({"dir": repo})))
        expect((status["modified"], status["untracked"], status["staged"]) == (["a.txt"], ["baru.txt"], ["siap.txt"]),
               repr(status))
        expect(status["pakai_git_cli"] and status["komit_terakhir"]["pesan"] == "pertama", repr(status))
        git(repo, "commit", "-q", "-am", "kedua | dengan garis")
        log = json.loads(s.api("POST", "/api/git/log", json.dumps({"dir": repo})))
        lines = git(repo, "log", "-n", "10", "--format=%h|%s|%ci|%an").splitlines()
        expect(["|".join([e["hash"], e["pesan"], e["waktu"], e["author"]]) for e in log["log"]] == lines, repr(log))
        expect(log["total"] == 2, repr(log))


def check_cargo(cwd):
    need("cargo")
    bare = os.path.join(cwd, "tanpa")
    os.makedirs(bare)
    with Studio(bare, search_path="/usr/bin:/bin") as s:
        reply = json.loads(s.api("POST", "/api/cargo/test", "{}"))
        expect(reply["sukses"] is False and reply["total_test"] == 2 and reply["kegagalan"] ==
               [{"nama": "eksekusi_cargo", "status": "FAILED", "galat": "Gagal menjalankan cargo: program not found"}],
               repr(reply))
    project = os.path.join(cwd, "proyek")
    os.makedirs(project)
    with Studio(project) as s:
        os.makedirs(os.path.join(s.cwd, "src"))
        with open(os.path.join(s.cwd, "Cargo.toml"), "w") as f:
            f.write('[package]\nname = "uji"\nversion = "0.1.0"\nedition = "2021"\n')
        with open(os.path.join(s.cwd, "src", "lib.rs"), "w") as f:
            f.write("#[test]\nfn lulus() {}\n#[test]\nfn gagal() { panic!(\"x\") }\n")
        reply = json.loads(s.api("POST", "/api/cargo/test", "{}"))
        expect((reply["passed"], reply["failed"], reply["sukses"]) == (1, 1, False), repr(reply))


CHECKS = {"banner": check_banner, "guard": check_guard, "run": check_run, "stream": check_stream,
          "repl": check_repl, "compile": check_compile, "files": check_files, "git": check_git,
          "cargo": check_cargo}

if __name__ == "__main__":
    need("curl")
    with tempfile.TemporaryDirectory(prefix="tarvo-studio-") as tmp:
        try:
            CHECKS[sys.argv[2]](tmp)
        except Failure as failure:
            print(f"GAGAL: {failure}")
            sys.exit(1)
