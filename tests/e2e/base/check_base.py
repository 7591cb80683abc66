"""End-to-end checks of `tarvo base`: the command's screens, and the servers of
`base mulai` (started on free loopback ports in a temporary folder, stopped by
their pid) spoken to by psql, libpq, pgbench and raw sockets.

usage: check_base.py TARVO CHECK"""
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from e2e_support import SKIP, Failure, expect, free_port, need  # noqa: E402

TARVO = os.path.abspath(sys.argv[1])
HERE = os.path.dirname(os.path.abspath(__file__))



def run(args, cwd, env=None, stdin=None):
    return subprocess.run(args, cwd=cwd, env=env, input=stdin, capture_output=True, text=True, timeout=120)


class Servers:
    """`tarvo base mulai` on two free ports; the start-up lines read."""

    def __init__(self, cwd, env=None):
        self.port = free_port()
        self.redis_port = free_port()
        full_env = dict(os.environ, **(env or {}))
        self.proc = subprocess.Popen([TARVO, "base", "mulai", "-p", str(self.port), "-r", str(self.redis_port),
                                      "-d", os.path.join(cwd, "db.tvdb")], cwd=cwd, env=full_env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = []
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))
            if "(pgwire v3.0)" in line:
                break
        expect(any("(pgwire v3.0)" in l for l in self.lines), "no start-up line: %r" % self.lines)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()

    def psql(self, sql, password=None, user="alice"):
        env = dict(os.environ, PGCONNECT_TIMEOUT="10")
        env.pop("PGPASSWORD", None)
        if password is not None:
            env["PGPASSWORD"] = password
        return subprocess.run(["psql", "-h", "127.0.0.1", "-p", str(self.port), "-U", user, "-d", "db", "-w",
                               "-At", "-c", sql], env=env, capture_output=True, text=True, timeout=60)


def check_cli(tmp):
    r = run([TARVO, "base", "inisialisasi", "data/x.tvdb"], tmp)
    expect(r.returncode == 0, r.stderr)
    lines = r.stdout.splitlines()
    expect(lines == ["🗄️  Basis Data ZovizAvav Berhasil Diinisialisasi!",
                     "📂 Berkas Penyimpanan: data/x.tvdb",
                     "📝 Write-Ahead Log   : data/x.wal",
                     "💡 Mulai server pgwire : tarvo base mulai --port 5432 --data data/x.tvdb"], r.stdout)
    expect(os.path.exists(os.path.join(tmp, "data", "x.wal")), "no write-ahead log")
    r = run([TARVO, "base", "periksa"], tmp, env=dict(os.environ, PATH_DB="data/x.tvdb"))
    expect("📂 Berkas Target      : data/x.tvdb" in r.stdout, r.stdout)
    expect("🛡️  Status Integritas : SEHAT & KONSISTEN (ACID OK)" in r.stdout, r.stdout)
    for args in (["mulai", "-p", "70000"], ["buat"], ["server"], ["check"], [], ["kueri"]):
        r = run([TARVO, "base", *args], tmp)
        expect(r.returncode == 2, "base %s: %d %s" % (args, r.returncode, r.stderr))

    r = run([TARVO, "base", "kueri", "SELECT 7 / 2 AS A", "-d", "t.tvdb"], tmp)
    expect(r.stdout.splitlines() == ["┌" + "─" * 18, "│ A", "├" + "─" * 18, "│ 3.5", "└" + "─" * 18,
                                     "(1 baris terpengaruh/ditemukan)"], r.stdout)
    r = run([TARVO, "base", "kueri", "SELEC 1", "-d", "t.tvdb"], tmp)
    expect(r.returncode == 1 and r.stderr.startswith("❌ Galat Kueri SQL: "), r.stderr)

    script = ("  \nCREATE TABLE kota (id INTEGER, nama TEXT)\nINSERT INTO kota VALUES (1, 'Bandung')\n"
              "SELECT id, nama FROM kota\nKELUAR\n  keluar  \nSELECT 2\n")
    r = run([TARVO, "base", "sql", "-d", "t.tvdb"], tmp, stdin=script)
    out = r.stdout
    expect(r.returncode == 0, r.stderr)
    expect("  🗄️  ZOVIZAVAV INTERACTIVE REPL v1.0.0 (SQL DWIBAHASA)" in out, out)
    expect("│ id \t| nama\n" in out and "┌" + "─" * 18 + "\n" in out, out)  # 10 header bytes + 8
    expect("│ 1 \t| Bandung\n(" not in out and "│ 1 \t| Bandung\n└" in out and "(1 baris)" in out, out)
    expect("zovizavav> ❌ " in out, "KELUAR should reach the database: " + out)
    expect(out.endswith("zovizavav> Sampai jumpa di ZovizAvav!\n"), out)
    r = run([TARVO, "base", "sql", "-d", "t.tvdb"], tmp, stdin="SET kota Bandung\nGET kota\nkeluar\n")
    lines = r.stdout.splitlines()[6:]
    expect(lines == ["zovizavav> OK", "zovizavav> ┌" + "─" * 13, "│ value", "├" + "─" * 13, "│ Bandung",
                     "└" + "─" * 13, "(1 baris)", "zovizavav> Sampai jumpa di ZovizAvav!"], r.stdout)
    r = run([TARVO, "base", "sql", "-d", "t.tvdb"], tmp, stdin="SELECT 1 AS x")
    expect(r.returncode == 0 and "│ 1\n" in r.stdout and "Sampai jumpa" not in r.stdout, r.stdout)


def check_psql(tmp):
    need("psql")
    with Servers(tmp) as s:
        expect("🚀 [ZovizAvav] Server aktif mendengarkan di 127.0.0.1:%d (pgwire v3.0)" % s.port in s.lines, s.lines)
        for sql, want in (("select 1", "1"), ("select version()", "PostgreSQL 15.0 (ZovizAvav 1.0.0)"),
                          ("show search_path", "public"), ("show user", "alice"),
                          ("CREATE TABLE t (id INTEGER, s TEXT)", None),
                          ("INSERT INTO t VALUES (1, 'version()')", None),
                          ("SELECT s FROM t", "version()"),
                          ("INSERT INTO t VALUES (2, 'b')", "INSERT 0 1"),
                          ("UPDATE t SET s = 'c' WHERE id > 0", "UPDATE 2"),
                          ("DELETE FROM t WHERE id = 2 RETURNING s", "c\nDELETE 1"),
                          ("DELETE FROM t WHERE id = 3", "DELETE 0")):
            r = s.psql(sql)
            expect(r.returncode == 0, "%s: %s" % (sql, r.stderr))
            if want is not None:
                expect(r.stdout.strip() == want, "%s: %r" % (sql, r.stdout))
        r = s.psql("SELEC 1; ")
        expect(r.returncode == 1 and "ERROR:" in r.stderr, r.stderr)
        # The session goes on after an error.
        r = subprocess.run(["psql", "-h", "127.0.0.1", "-p", str(s.port), "-U", "a", "-d", "db", "-At"],
                           input="SELEC 1;\nselect 1;\n", capture_output=True, text=True, timeout=60)
        expect("ERROR:" in r.stderr and r.stdout.strip() == "1", r.stdout + r.stderr)


def check_libpq(tmp):
    need("cc")
    if not os.path.exists("/usr/include/postgresql/libpq-fe.h"):
        print("dilewati: libpq-dev tidak terpasang")
        sys.exit(SKIP)
    probe = os.path.join(tmp, "libpq_probe")
    r = run(["cc", "-o", probe, os.path.join(HERE, "libpq_probe.c"), "-I/usr/include/postgresql", "-lpq"], tmp)
    expect(r.returncode == 0, r.stderr)
    with Servers(tmp) as s:
        r = run([probe, "host=127.0.0.1 port=%d user=u dbname=d connect_timeout=10" % s.port], tmp)
        expect(r.returncode == 0, r.stderr)
        expect(r.stdout.splitlines() == ["text: O'Brien", "float8: 1.5", "quoted: $1", "insert: INSERT 0 1 (1)",
                                         "readback: 9 Siti; DROP TABLE orang", "untyped insert: INSERT 0 1 (1)",
                                         "untyped: Budi", "update: UPDATE 1 (1)", "prepared: 9", "prepared: 9",
                                         "error: yes", "after: 1"], r.stdout)


def check_pgbench(tmp):
    need("psql", "pgbench")
    with Servers(tmp) as s:
        expect(s.psql("CREATE TABLE hist (id INTEGER, note TEXT)").returncode == 0, "create hist")
        script = os.path.join(tmp, "bench.sql")
        with open(script, "w") as f:
            f.write("\\set aid random(1, 1000)\nSELECT :aid AS aid;\nINSERT INTO hist VALUES (:aid, 'x');\n"
                    "SELECT count(*) FROM hist WHERE id = :aid;\n")
        for mode in ("prepared", "extended", "simple"):
            r = run(["pgbench", "-h", "127.0.0.1", "-p", str(s.port), "-n", "-M", mode, "-c", "4", "-t", "25",
                     "-f", script, "d"], tmp)
            expect("number of transactions actually processed: 100/100" in r.stdout, mode + r.stdout + r.stderr)
            expect("number of failed transactions: 0" in r.stdout, mode + r.stdout)


def pg_startup():
    body = struct.pack("!i", 196608) + b"user\0x\0\0"
    return struct.pack("!i", len(body) + 4) + body


def read_all(sock):
    out = b""
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                return out
            out += chunk
    except socket.timeout:
        return out


def check_hostile(tmp):
    need("psql")
    with Servers(tmp) as s:
        idle = []
        for _ in range(120):
            c = socket.create_connection(("127.0.0.1", s.port), timeout=10)
            idle.append(c)
        for frame in (struct.pack("!i", 0x7FFFFFFF), pg_startup() + b"Q" + struct.pack("!i", 0x7FFFFFF0)):
            with socket.create_connection(("127.0.0.1", s.port), timeout=10) as c:
                c.sendall(frame)
                expect(b"FATAL" in read_all(c), "no refusal for %r" % frame)
        r = s.psql("select 1")
        expect(r.returncode == 0 and r.stdout.strip() == "1", r.stderr)
        for c in idle:
            c.close()


def redis_cli(port, *args, stdin=None):
    r = subprocess.run(["redis-cli", "-p", str(port), *args], input=stdin, capture_output=True, text=True,
                       timeout=60)
    return r.stdout.strip()


def raw_exchange(port, data):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as c:
        c.sendall(data)
        c.shutdown(socket.SHUT_WR)
        return read_all(c)


def check_redis(tmp):
    need("redis-cli")
    with Servers(tmp) as s:
        line = "🚀 [ZovizAvav] Redis-compatible Cache Server aktif di 127.0.0.1:%d (RESP v2/v3)" % s.redis_port
        while not any("RESP" in l for l in s.lines):
            s.lines.append(s.proc.stdout.readline().rstrip("\n"))
        expect(line in s.lines, s.lines)
        p = s.redis_port
        expect(redis_cli(p, "PING") == "PONG", "ping")
        expect(redis_cli(p, "SET", "s", "hello world") == "OK", "set")
        expect(redis_cli(p, "GET", "s") == "hello world", "value with a space kept whole")
        expect(redis_cli(p, "SET", "k", "v", "EX", "100") == "OK", "set ex")
        expect(redis_cli(p, "TTL", "k") in ("100", "99"), "ttl")
        expect(redis_cli(p, "HELLO", "3") == "ERR unknown command 'HELLO'", redis_cli(p, "HELLO", "3"))
        expect(raw_exchange(p, b"*1\r\n$0\r\n\r\n") == b"-ERR empty command\r\n", "empty command")
        idle = [socket.create_connection(("127.0.0.1", p), timeout=10) for _ in range(120)]
        for frame in (b"*99999999999\r\n", b"*1\r\n$99999999999\r\n"):
            expect(raw_exchange(p, frame).startswith(b"-ERR Protocol error"), "no refusal for %r" % frame)
        expect(redis_cli(p, "GET", "s") == "hello world", "serving after hostile frames")
        for c in idle:
            c.close()
        # One cache behind both servers.
        expect(redis_cli(p, "SET", "kx", "vx") == "OK", "set kx")
        if shutil.which("psql"):
            r = s.psql("GET kx")
            expect(r.stdout.strip() == "vx", r.stdout + r.stderr)


def check_ports(tmp):
    need("psql")
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        busy = taken.getsockname()[1]
        # The cache port in use: a warning, and PostgreSQL clients are served.
        port = free_port()
        proc = subprocess.Popen([TARVO, "base", "mulai", "-p", str(port), "-r", str(busy), "-d", "db.tvdb"],
                                cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            warning = proc.stderr.readline()
            expect(warning.startswith("⚠️ Gagal menjalankan server Redis: "), warning)
            for line in proc.stdout:
                if "(pgwire v3.0)" in line:
                    break
            r = subprocess.run(["psql", "-h", "127.0.0.1", "-p", str(port), "-At", "-c", "select 1"],
                               capture_output=True, text=True, timeout=60)
            expect(r.stdout.strip() == "1", r.stderr)
        finally:
            proc.kill()
            proc.wait()
        # The PostgreSQL port in use: status 1.
        r = run([TARVO, "base", "mulai", "-p", str(busy), "-r", str(free_port()), "-d", "db.tvdb"], tmp)
        expect(r.returncode == 1 and "❌ Gagal menjalankan server pgwire: " in r.stderr, r.stderr)


def check_password(tmp):
    need("psql")
    with Servers(tmp, env={"ZOVIZAVAV_PASSWORD": "kunci rahasia"}) as s:
        expect(s.psql("select 1").returncode == 2, "no password accepted")
        expect(s.psql("select 1", password="salah").returncode == 2, "wrong password accepted")
        r = s.psql("select 1", password="kunci rahasia")
        expect(r.returncode == 0 and r.stdout.strip() == "1", r.stderr)
        with socket.create_connection(("127.0.0.1", s.port), timeout=10) as c:
            c.sendall(pg_startup())
            first = c.recv(64)
            expect(first[:1] == b"R" and first[5:9] == struct.pack("!i", 10) and b"SCRAM-SHA-256" in first,
                   "first auth message %r" % first)
        if shutil.which("redis-cli"):
            expect(redis_cli(s.redis_port, "PING").startswith("NOAUTH"), "redis without password")
            r = subprocess.run(["redis-cli", "-p", str(s.redis_port), "-a", "kunci rahasia", "--no-auth-warning",
                                "PING"], capture_output=True, text=True, timeout=60)
            expect(r.stdout.strip() == "PONG", r.stdout + r.stderr)
    # Reaching the network needs a password: the command refuses before anything listens.
    r = run([TARVO, "base", "mulai", "-p", "0", "-d", "db.tvdb"], tmp,
            env=dict(os.environ, ZOVIZAVAV_BIND="0.0.0.0", ZOVIZAVAV_PASSWORD=""))
    expect(r.returncode == 1 and r.stderr.startswith("❌ "), r.stderr)


CHECKS = {"cli": check_cli, "psql": check_psql, "libpq": check_libpq, "pgbench": check_pgbench, "hostile": check_hostile,
          "redis": check_redis, "ports": check_ports,
          "password": check_password}


def main():
    check = CHECKS[sys.argv[2]]
    with tempfile.TemporaryDirectory() as tmp:
        try:
            check(tmp)
        except Failure as e:
            print("GAGAL:", e)
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
