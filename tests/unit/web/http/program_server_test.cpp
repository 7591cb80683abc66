// Tarvo programs serving HTTP and making requests, run as `tarvo` processes
// against real clients: curl for exact answers, raw sockets from two loopback
// addresses for the rate limit, and a python3 http.server as the peer of the
// client builtins.  Servers listen on free loopback ports and are stopped by
// pid; every client has a receive bound.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../../net/loopback_client.hpp"
#include "net/server.hpp"

// The test's own environment, passed unchanged to each spawned process.
extern char** environ;

using namespace tarvo::test;
namespace fs = std::filesystem;

namespace {

// Expects the tarvo executable beside the test binary, found through the Linux /proc/self/exe
// link; tests skip when it is absent.
fs::path tarvo_binary() { return fs::read_symlink("/proc/self/exe").parent_path() / "tarvo"; }

// Looks only in these three fixed folders, not on PATH.
bool tool_exists(const char* name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(dir) / name)) return true;
    return false;
}

// mkdtemp replaces the XXXXXX in place, so the buffer is handed over and then read back as the
// path; a failure is recorded, but the test goes on.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tarvo-http-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        path = pattern;
    }
    ~TempDir() { fs::remove_all(path); }
    // Writes directly into the folder without creating parents, and gives back the path for use as
    // a program or client argument.
    fs::path write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return path / name;
    }
};

// Reads a whole file in binary mode, used here for the children's stderr logs.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child process with its standard output on a pipe and its standard error
// in a file.
struct Child {
    pid_t pid = 0;
    int out = -1;

    // Spawns args[0] as given, with no PATH search, so callers pass full paths. Stdout is
    // duplicated onto the pipe's write end and stderr goes to a truncated file; the optional cwd
    // uses the glibc chdir file action. If the pipe or the spawn fails, pid is 0, which callers
    // assert against.
    Child(std::vector<std::string> args, const fs::path& err, const fs::path& cwd = {}) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[1]);
        // The parent closed its copy of the write end first, so reads see end of file once the
        // child's stdout closes.
        out = pipe_fds[0];
    }
    // A child that is still running is killed and reaped; callers that already waited set pid to 0
    // to skip this.
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
    // Reads standard output until it holds `marker` (or ends).
    std::string read_until(std::string_view marker) {
        // Reads one byte at a time, so nothing past the marker is taken from the pipe and later
        // output stays for the next read; it also stops at end of file.
        std::string seen;
        char c;
        while (seen.find(marker) == std::string::npos && ::read(out, &c, 1) == 1) seen += c;
        return seen;
    }
    // Returns only at end of file, that is once the child closes stdout, normally by exiting.
    std::string read_all() {
        std::string seen;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(out, buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<size_t>(n));
        return seen;
    }
};

// Runs a command to its end and gives its standard output.
std::string run(std::vector<std::string> args, const fs::path& err) {
    // Collects all output first, then reaps the child and clears pid, so the destructor does not
    // kill a finished process.
    Child child(std::move(args), err);
    std::string out = child.read_all();
    ::waitpid(child.pid, nullptr, 0);
    child.pid = 0;
    return out;
}

// The banner's last line; the tests wait for it before sending requests.
constexpr std::string_view kBannerEnd = "Tekan CTRL+C untuk menghentikan server...\n\n";

// The program of the routes every check below uses, on `port`.
std::string routes_program(uint16_t port) {
    // Doubled braces are fmt escapes for the program's own braces. The lowercase get is registered
    // as GET, and /users/:id is registered before the literal /users/me.
    return fmt::format(R"(misal s = ServerHttp({});
tambah_rute(s, "GET", "/halo", fungsi(req) {{ kembalikan "halo"; }});
tambah_rute(s, "get", "/users/:id", fungsi(req) {{ kembalikan {{"status": 404, "badan": "tidak ada"}}; }});
tambah_rute(s, "GET", "/users/me", fungsi(req) {{ kembalikan {{"aku": benar}}; }});
tambah_rute(s, "POST", "/panjang", fungsi(req) {{ kembalikan panjang(req["badan"]); }});
jalankan(s);
)",
                       port);
}

}  // namespace

TEST(ProgramServer, RoutesAnswerAsTheProgramSays) {
    if (!fs::exists(tarvo_binary())) GTEST_SKIP() << "no tarvo executable beside the tests";
    if (!tool_exists("curl")) GTEST_SKIP() << "curl is not installed";
    TempDir dir;
    const uint16_t port = free_loopback_port();
    const fs::path program = dir.write("server.trv", routes_program(port));
    Child server({tarvo_binary().string(), program.string()}, dir.path / "server.err");
    ASSERT_GT(server.pid, 0);
    // The banner's rule line: 47 copies of one box-drawing character.
    const std::string rule = [] {
        std::string r;
        for (int i = 0; i < 47; ++i) r += "═";
        return r;
    }();
    // The banner counts routes by method, and the lowercase get is among the three GET routes.
    EXPECT_EQ(server.read_until(kBannerEnd),
              fmt::format("{0}\n🌐 Tarvo-HTTP Server SIAP\n   Alamat   : http://127.0.0.1:{1}\n   Rute GET : 3 buah\n"
                          "   Rute POST: 1 buah\n{0}\nTekan CTRL+C untuk menghentikan server...\n\n",
                          rule, port));
    const std::string tag = "[DEBUG-jalankan-server]";
    // The whole stderr log up to entering the serving loop is compared exactly. It shows server id
    // 1000, handler ids 1 to 4 in registration order, and the bind coming before the loop.
    EXPECT_EQ(read_file(dir.path / "server.err"),
              fmt::format("[DEBUG-server_http] Generate server_id baru via counter: 1000\n"
                          "[DEBUG-tambah-rute] method=GET path=/halo handler_id=1\n"
                          "[DEBUG-tambah-rute] method=GET path=/users/:id handler_id=2\n"
                          "[DEBUG-tambah-rute] method=GET path=/users/me handler_id=3\n"
                          "[DEBUG-tambah-rute] method=POST path=/panjang handler_id=4\n"
                          "{0} START builtin_jalankan_server dengan 1 argumen\n"
                          "{0} Dapatkan _id dari Map: 1000\n"
                          "{0} ✅ Dapatkan handle port={1}, GET routes=3, POST routes=1\n"
                          "{0} Siap jalankan server pada port {1} di CURRENT THREAD...\n"
                          "{0} ✅ TCP Listener BERHASIL bind ke 127.0.0.1:{1}\n"
                          "{0} Registrasi 3 rute GET via closure execute handler_id...\n"
                          "{0}   ✅ GET /halo terdaftar (handler_id=1)\n"
                          "{0}   ✅ GET /users/:id terdaftar (handler_id=2)\n"
                          "{0}   ✅ GET /users/me terdaftar (handler_id=3)\n"
                          "{0} Registrasi 1 rute POST via closure execute handler_id...\n"
                          "{0}   ✅ POST /panjang terdaftar (handler_id=4)\n"
                          "{0} 🚀 MASUK ke server.jalankan() INFINITE LOOP — seharusnya blocking disini\n",
                          tag, port));

    const std::string base = fmt::format("http://127.0.0.1:{}", port);
    const fs::path err = dir.path / "curl.err";
    // Every curl run is silent apart from its output, bounded at 20 seconds, and sends its errors
    // to one shared file.
    auto curl = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/curl", "-s", "--max-time", "20"});
        return run(std::move(args), err);
    };
    // Asking for close makes the answer carry Connection: close.
    EXPECT_EQ(curl({"-i", "-H", "Connection: close", base + "/halo"}),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 4\r\nConnection: "
              "close\r\n\r\nhalo");
    // Two requests on one connection: no Connection line, and curl reuses it.
    const std::string kept = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 4\r\n\r\nhalo";
    // -w prints the number of new connections per transfer: 1 for the first and 0 for the second,
    // so the second request reused the connection.
    EXPECT_EQ(curl({"-i", base + "/halo", base + "/halo", "-w", "%{num_connects}"}), kept + "1" + kept + "0");
    // The map's status 404 goes out with the handler reason Not Found, and its text body is sent
    // as html.
    EXPECT_EQ(curl({"-i", base + "/users/7"}),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 9\r\n\r\ntidak ada");
    // The literal /users/me answers even though /users/:id was registered first; a map without
    // badan is sent whole as JSON.
    EXPECT_EQ(curl({"-i", base + "/users/me"}),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 12\r\n\r\n"
              "{\"aku\":true}");
    // A path with no route gets the framework's fixed 404 answer.
    EXPECT_EQ(curl({"-i", base + "/nope"}),
              "HTTP/1.1 404 NOT FOUND\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 62\r\n\r\n"
              "{\"sukses\":false,\"galat\":\"Endpoint tidak ditemukan: GET /nope\"}");
    // Any OPTIONS request gets the preflight, and its 140 bytes match the unit test's pin.
    const std::string preflight = curl({"-i", "-X", "OPTIONS", base + "/apa"});
    EXPECT_EQ(preflight.size(), 140u);
    EXPECT_EQ(preflight.rfind("HTTP/1.1 204 NO CONTENT\r\n", 0), 0u);

    // A 200000-byte body is accepted and its length echoed back. A 17 MiB body is refused with
    // 413; the reply is discarded so that only the code prints.
    const fs::path small = dir.write("kecil", std::string(200000, 'x'));
    EXPECT_EQ(curl({"--data-binary", "@" + small.string(), base + "/panjang"}), "200000");
    const fs::path large = dir.write("besar", std::string(17 * 1024 * 1024, 'x'));
    EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", "--data-binary", "@" + large.string(), base + "/panjang"}),
              "413");
}

TEST(ProgramServer, HandlersRunInFreshInterpretersWithTheProgramsValues) {
    if (!fs::exists(tarvo_binary())) GTEST_SKIP() << "no tarvo executable beside the tests";
    TempDir dir;
    const uint16_t port = free_loopback_port();
    // Two "temu" requests meet through files: each marks its arrival and
    // waits (bounded) for the other's mark, so they meet only when they run
    // at the same time.
    const fs::path program = dir.write("server.trv", fmt::format(R"(misal hitung = 0;
misal jejak = "{0}";
fungsi ganda(x) {{ kembalikan x * 2; }}
misal s = ServerHttp({1});
tambah_rute(s, "GET", "/hitung", fungsi(req) {{
    hitung = hitung + 1;
    kembalikan {{"hitung": hitung, "ganda": ganda(hitung), "path": req["path"], "query": req["query"]}};
}});
tambah_rute(s, "POST", "/gema", fungsi(req) {{ kembalikan "diganti"; }});
tambah_rute(s, "POST", "/gema", fungsi(req) {{ kembalikan req["badan"]; }});
tambah_rute(s, "GET", "/gagal", fungsi(req) {{ kembalikan 1 / nihil; }});
tambah_rute(s, "GET", "/temu/:nama", fungsi(req) {{
    misal aku = req["path"].ganti("/temu/", "");
    misal kamu = "a";
    jika aku == "a" {{ kamu = "b"; }}
    tulis_berkas(jejak + "/" + aku, "ada");
    misal tunggu = 0;
    selama bukan berkas_ada(jejak + "/" + kamu) dan tunggu < 500 {{ tidur(10); tunggu = tunggu + 1; }}
    jika berkas_ada(jejak + "/" + kamu) {{ kembalikan "bertemu"; }}
    kembalikan "sendirian";
}});
hitung = 5;
jalankan(s);
)",
                                                                 dir.path.string(), port));
    Child server({tarvo_binary().string(), program.string()}, dir.path / "server.err");
    ASSERT_GT(server.pid, 0);
    // If the banner never appears, the failure shows the server's stderr.
    ASSERT_NE(server.read_until(kBannerEnd).find(std::string(kBannerEnd)), std::string::npos)
        << read_file(dir.path / "server.err");

    // Each request uses its own connection and asks for close.
    auto get = [&](std::string_view target) {
        return tarvo::test::exchange(port, fmt::format("GET {} HTTP/1.1\r\nConnection: close\r\n\r\n", target));
    };
    // Takes everything after the first blank line.
    auto body_of = [](const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); };
    // Each request starts from the value the variable had when jalankan started.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(body_of(get("/hitung?x=1&y=2")), "{\"ganda\":12,\"hitung\":6,\"path\":\"/hitung\",\"query\":\"x=1&y=2\"}");
    // A target with no question mark gives the handler an empty query string.
    EXPECT_EQ(body_of(get("/hitung")), "{\"ganda\":12,\"hitung\":6,\"path\":\"/hitung\",\"query\":\"\"}");
    // The second POST /gema registration wins: the body is echoed back rather than diganti.
    EXPECT_EQ(body_of(tarvo::test::exchange(port, "POST /gema HTTP/1.1\r\nContent-Length: 7\r\nConnection: close\r\n\r\n{\"a\":1}")),
              "{\"a\":1}");

    // Division by nihil fails inside the handler. This gives a 500 with the mixed-case reason, a
    // JSON error naming the line, and an [ERROR 500] line in stderr.
    const std::string failed = get("/gagal");
    EXPECT_EQ(failed.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << failed;
    EXPECT_EQ(body_of(failed).rfind("{\"sukses\":false,\"galat\":\"Galat Runtime [baris ", 0), 0u) << failed;
    EXPECT_NE(read_file(dir.path / "server.err").find("\n[ERROR 500] Galat Runtime [baris "), std::string::npos);
    // Serving goes on.
    EXPECT_EQ(body_of(get("/hitung")), "{\"ganda\":12,\"hitung\":6,\"path\":\"/hitung\",\"query\":\"\"}");

    // Both connections send before either reply is read. Each handler writes its own mark and
    // waits up to 500 rounds of tidur(10) for the other's, so bertemu on both means the two
    // handlers ran at the same time.
    const int a = loopback_connect(port);
    const int b = loopback_connect(port);
    ASSERT_TRUE(send_all(a, "GET /temu/a HTTP/1.1\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(send_all(b, "GET /temu/b HTTP/1.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(body_of(read_until_closed(a)), "bertemu");
    EXPECT_EQ(body_of(read_until_closed(b)), "bertemu");
    ::close(a);
    ::close(b);
    // The logs show that the handler's interpreter receives four program variables: ganda, hitung,
    // jejak and s.
    const std::string err = read_file(dir.path / "server.err");
    EXPECT_NE(err.find("[DEBUG-DUMP-KEYS hid=1] len=4 keys=[\"ganda\", \"hitung\", \"jejak\", \"s\"]\n"
                       "[DEBUG-INJECT GET /hitung (hid=1)] injected 4 vars\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[DEBUG-INJECT] injected 4 vars from closure chain ke globals interpreter baru\n"),
              std::string::npos);
}

TEST(ProgramServer, RateLimitCountsEachAddress) {
    if (!fs::exists(tarvo_binary())) GTEST_SKIP() << "no tarvo executable beside the tests";
    if (!tool_exists("python3")) GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    const uint16_t port = free_loopback_port();
    const fs::path program = dir.write("server.trv", routes_program(port));
    Child server({tarvo_binary().string(), program.string()}, dir.path / "server.err");
    ASSERT_GT(server.pid, 0);
    // Waits for the banner; the banner itself is not checked here.
    server.read_until(kBannerEnd);
    const fs::path client = dir.write("klien.py", fmt::format(R"(import socket
def ask(source):
    s = socket.create_connection(("127.0.0.1", {}), timeout=20, source_address=(source, 0))
    s.sendall(b"GET /halo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    reply = b""
    while True:
        part = s.recv(65536)
        if not part:
            return reply
        reply += part
replies = [ask("127.0.0.1") for _ in range(121)]
print(sum(r.startswith(b"HTTP/1.1 200 OK\r\n") for r in replies))
print(replies[120].decode())
print(ask("127.0.0.2").split(b"\r\n")[0].decode())
)",
                                                              port));
    const std::string body =
        "{\"sukses\":false,\"galat\":\"Rate limit terlampaui. Maksimal 120 permintaan per menit.\",\"rate_limit\":120,"
        "\"window_detik\":60}";
    // 120 requests pass, the 121st gets the fixed 429 answer, and the other address still gets
    // 200; print puts the newlines between the parts.
    EXPECT_EQ(run({"/usr/bin/python3", client.string()}, dir.path / "klien.err"),
              fmt::format("120\nHTTP/1.1 429 TOO MANY REQUESTS\r\nContent-Type: application/json; charset=utf-8\r\n"
                          "Retry-After: 60\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}\nHTTP/1.1 200 OK\n",
                          body.size(), body))
        << read_file(dir.path / "klien.err");
}

TEST(ProgramServer, TakenPortIsADiagnosticAndTheProgramGoesOn) {
    if (!fs::exists(tarvo_binary())) GTEST_SKIP() << "no tarvo executable beside the tests";
    TempDir dir;
    // Binding port 0 gives a free port, held for the whole test, so the program's bind must fail.
    auto taken = tarvo::net::Server::bind(0);
    ASSERT_TRUE(taken.is_ok());
    const uint16_t port = taken.value()->port();
    const fs::path program = dir.write(
        "server.trv", fmt::format("misal s = ServerHttp({});\ncetak(jalankan(s));\ncetak(\"lanjut\");\n", port));
    // jalankan returns nihil on the failed bind, and the program goes on to print lanjut.
    EXPECT_EQ(run({tarvo_binary().string(), program.string()}, dir.path / "err"), "nihil\nlanjut\n");
    const std::string err = read_file(dir.path / "err");
    // The diagnostic names the port and the system's error text.
    EXPECT_NE(err.find(fmt::format("[DEBUG-jalankan-server] ❌ Gagal bind port {}: Address already in use\n", port)),
              std::string::npos)
        << err;
}

TEST(HttpClientBuiltins, AgainstAPythonServer) {
    if (!fs::exists(tarvo_binary())) GTEST_SKIP() << "no tarvo executable beside the tests";
    if (!tool_exists("python3")) GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    // Served by the Python file handler from the folder the peer runs in.
    dir.write("data.json", "{\"a\": [1, 2], \"b\": \"x\"}\n");
    // http.server's file handler, plus POST /gema that answers with what the
    // request carried.
    const fs::path peer = dir.write("peer.py", R"(import http.server, json
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        out = json.dumps({"content_type": self.headers.get("Content-Type"), "badan": body.decode()}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(out)))
        self.end_headers()
        self.wfile.write(out)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)");
    // Runs in the temp folder so the file handler serves data.json; the peer binds port 0 and
    // prints the chosen port, flushed so it reaches the pipe at once.
    Child server({"/usr/bin/python3", peer.string()}, dir.path / "peer.err", dir.path);
    ASSERT_GT(server.pid, 0);
    // Reads just the port line; the trailing newline is cut off when base is formed.
    const std::string port = server.read_until("\n");
    ASSERT_FALSE(port.empty()) << read_file(dir.path / "peer.err");
    const std::string base = "http://127.0.0.1:" + port.substr(0, port.size() - 1);
    // Checks, in order, a detailed GET, a 404, a map POST, a text POST and an unsupported scheme.
    const fs::path program = dir.write("klien.trv", fmt::format(R"(misal r = http_get_detil("{0}/data.json");
cetak(r["sukses"], r["status"], r["header"]["content-type"], r["badan_json"]);
misal g = http_get("{0}/tidak-ada");
cetak(g["sukses"], g["status"], g["salah"], g["badan"] == "");
misal d = {{"a": [1, 2], "b": "x"}};
misal p = http_post("{0}/gema", d);
cetak(p["badan"]);
cetak(p["data_terkirim"] == d);
cetak(http_post("{0}/gema", "teks biasa")["badan"]);
misal f = http_get("ftp://127.0.0.1/x");
cetak(f["sukses"], f["status"], f["salah"].memuat("Unknown Scheme"));
)",
                                                                base));
    // Header names come back lowercased, and a 404 reports failure with HTTP 404 and an empty
    // body. A map is posted as compact JSON typed application/json, while a text body carries no
    // content type, so the peer reports null. The ftp URL fails with no status and an Unknown
    // Scheme message.
    EXPECT_EQ(run({tarvo_binary().string(), program.string()}, dir.path / "klien.err"),
              "benar 200 application/json {\"a\": [1, 2], \"b\": \"x\"}\n"
              "salah 404 HTTP 404 benar\n"
              "{\"content_type\": \"application/json\", \"badan\": \"{\\\"a\\\":[1,2],\\\"b\\\":\\\"x\\\"}\"}\n"
              "benar\n"
              "{\"content_type\": null, \"badan\": \"teks biasa\"}\n"
              "salah nihil benar\n")
        << read_file(dir.path / "klien.err");
}
