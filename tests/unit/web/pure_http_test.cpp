// The plain HTTP client against python3's http.server on a free loopback
// port (an independent peer), and the reading of responses that servers
// could send on purpose: odd status lines, short bodies, huge announced ones.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "web/pure_http/pure_http.hpp"

using namespace tarvo;

namespace {

// Echoes the request it got as text lines (request line, headers, body) on
// /echo paths and writes the raw answers of the other paths itself.
constexpr const char* kPeer = R"PY(
import http.server, sys
RAW = {
    "/204": b"HTTP/1.1 204\r\n\r\n",
    "/500": b"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\ngagal",
    "/bukan-angka": b"HTTP/1.1 abc OK\r\n\r\n",
    "/sampah": b"garbage\r\n",
    "/terabyte": b"HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\nabc",
    "/pendek": b"HTTP/1.1 200 OK\r\ncontent-LENGTH: 5\r\n\r\nabc",
    "/chunked": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
    "/bukan-panjang": b"HTTP/1.1 200 OK\r\nContent-Length: x\r\nX-Kosong\r\n\r\n",
    "/hanya-status": b"HTTP/1.1 200 Baik Sekali\r\n",
    "/banyak-header": b"HTTP/1.1 200 OK\r\n" + b"X-A: 1\r\n" * 101 + b"\r\n",
}
class Peer(http.server.BaseHTTPRequestHandler):
    def answer(self):
        if self.path in RAW:
            self.wfile.write(RAW[self.path])
            return
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode()
        lines = [self.requestline] + [k + ": " + v for k, v in self.headers.items()] + ["badan=" + body]
        data = "\n".join(lines).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    do_GET = do_POST = answer
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Peer)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Each test gets its own python3 child running kPeer. SetUp reads the port the peer prints, and
// TearDown stops the child.
class PureHttpPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // The test is skipped, not failed, when the interpreter is absent.
        if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 tidak terpasang";
        // The pipe carries the child's stdout, where the peer prints its port, back to the parent.
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        // In the child, stdout is redirected before exec. _exit(127) is reached only if execl
        // fails, and it leaves without running the copied parent's exit handlers.
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl("/usr/bin/python3", "python3", "-c", kPeer, static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent closes its write end so that fscanf sees end of file if the child dies before
        // printing, instead of waiting forever.
        close(out[1]);
        std::FILE* f = fdopen(out[0], "r");
        ASSERT_NE(f, nullptr);
        // The peer flushes the port before serve_forever, so this read finishes while the server
        // keeps running.
        ASSERT_EQ(std::fscanf(f, "%d", &port_), 1);
        // fclose also closes out[0], which the stream owns.
        std::fclose(f);
    }
    void TearDown() override {
        // pid_ stays -1 when SetUp skipped before fork, so no process is signalled. waitpid reaps
        // the child so that it does not linger.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // An empty body selects lowercase "get", and a non-empty one selects "post" with a JSON
    // content type. The echoed request line shows the method uppercased.
    Result<PureHttpResponse, std::string> get(const std::string& path, std::string_view body = {}) {
        return pure_http_request(std::chrono::seconds(10), body.empty() ? "get" : "post", url(path), body,
                                 body.empty() ? std::nullopt : std::optional<std::string_view>("application/json"));
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

// The error text, or "<ok>" on an unexpected success, so that EXPECT_EQ prints something readable
// either way.
std::string failure(const Result<PureHttpResponse, std::string>& r) { return r.is_ok() ? "<ok>" : r.error(); }

}  // namespace

TEST_F(PureHttpPeer, SendsTheRequestLineHostAndHeaders) {
    Result<PureHttpResponse, std::string> r = get("/echo/api?x=1");
    ASSERT_TRUE(r.is_ok()) << r.error();
    EXPECT_EQ(r.value().status, 200);
    // The peer echoes the headers in the order it received them: Host without the port, then
    // Accept, then User-Agent.
    EXPECT_EQ(r.value().body,
              "GET /echo/api?x=1 HTTP/1.1\nHost: 127.0.0.1\nAccept: */*\nUser-Agent: Tarvo-Raverazad-HTTP/0.1.0\n"
              "badan=");
    // Header names are kept as the peer sent them.
    EXPECT_EQ(r.value().headers.at("Content-Length"), std::to_string(r.value().body.size()));

    // Without a scheme, and with a '+' before the port, the same exchange.
    for (const std::string& bare : {"127.0.0.1:" + std::to_string(port_) + "/echo", "http://127.0.0.1:+" +
                                                                                       std::to_string(port_) + "/echo"}) {
        // Both a bare "host:port/path" and a port written with a leading '+' reach the same peer.
        r = pure_http_request(std::chrono::seconds(10), "GET", bare, "");
        ASSERT_TRUE(r.is_ok()) << bare << ": " << r.error();
        EXPECT_TRUE(r.value().body.starts_with("GET /echo HTTP/1.1\nHost: 127.0.0.1\n")) << r.value().body;
    }

    // A body brings its Content-Length (only then) and the content type.
    r = get("/echo", "abc");
    ASSERT_TRUE(r.is_ok()) << r.error();
    EXPECT_EQ(r.value().body,
              "POST /echo HTTP/1.1\nHost: 127.0.0.1\nAccept: */*\nContent-Length: 3\nContent-Type: application/json\n"
              "User-Agent: Tarvo-Raverazad-HTTP/0.1.0\nbadan=abc");
}

TEST_F(PureHttpPeer, ReadsStatusLinesHeadersAndBodies) {
    // The raw "HTTP/1.1 204" line has no reason, and the client reports "OK" for it.
    Result<PureHttpResponse, std::string> r = get("/204");
    ASSERT_TRUE(r.is_ok()) << r.error();
    EXPECT_EQ(r.value().status, 204);
    EXPECT_EQ(r.value().reason, "OK");

    r = get("/500");
    ASSERT_TRUE(r.is_ok()) << r.error();
    EXPECT_EQ(r.value().status, 500);
    EXPECT_EQ(r.value().reason, "Internal Server Error");
    // The peer sends "gagal", but only the 4 announced bytes are kept.
    EXPECT_EQ(r.value().body, "gaga");  // exactly the announced length

    // The chunked answer reaches the caller with an empty body.
    r = get("/chunked");
    ASSERT_TRUE(r.is_ok()) << r.error();
    EXPECT_EQ(r.value().body, "");
    // A non-numeric Content-Length yields an empty body, and a header line without a colon is
    // dropped.
    r = get("/bukan-panjang");
    ASSERT_TRUE(r.is_ok()) << r.error();
    EXPECT_EQ(r.value().body, "");
    EXPECT_EQ(r.value().headers.count("X-Kosong"), 0u);
    // A response that ends right after its status line still succeeds, with its reason and no
    // headers.
    r = get("/hanya-status");
    ASSERT_TRUE(r.is_ok()) << r.error();
    EXPECT_EQ(r.value().reason, "Baik Sekali");
    EXPECT_TRUE(r.value().headers.empty());

    EXPECT_EQ(failure(get("/bukan-angka")), "Kode status bukan integer");
    EXPECT_EQ(failure(get("/sampah")), "Header respons HTTP tidak valid: 'garbage'");
    EXPECT_EQ(failure(get("/pendek")), "Koneksi terputus sebelum badan respons lengkap");
    // What a server announces is not allocated: a terabyte body and endless
    // headers fail the call.
    EXPECT_EQ(failure(get("/terabyte")), "Respons HTTP melebihi batas ukuran");
    // 101 header lines already exceed the limit.
    EXPECT_EQ(failure(get("/banyak-header")), "Respons HTTP melebihi batas ukuran");
}

TEST(PureHttp, RefusesHttpsBeforeConnectingAndBadPorts) {
    // A listener nobody accepts on: after the refusals its queue is still empty.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 from addr{} lets the kernel choose, and getsockname reads the chosen port back.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string port = std::to_string(ntohs(addr.sin_port));

    // HTTPS and the malformed ports (empty, above 65535, a lone '+', a letter among the digits)
    // must all fail before any connection is made.
    const std::pair<std::string, const char*> cases[] = {
        {"https://127.0.0.1:" + port + "/",
         "Protokol HTTPS memerlukan modul TLS pasca-kuantum (gunakan http:// untuk direct raw TCP)"},
        {"http://127.0.0.1:/", "Port tidak valid"},
        {"http://127.0.0.1:70000/", "Port tidak valid"},
        {"http://127.0.0.1:+/", "Port tidak valid"},
        {"127.0.0.1:8o/x", "Port tidak valid"},
    };
    for (const auto& [url, message] : cases) {
        Result<PureHttpResponse, std::string> r = pure_http_request(std::chrono::seconds(1), "GET", url, "");
        EXPECT_EQ(failure(r), message) << url;
    }
    // An empty accept queue shows that none of the cases above connected.
    EXPECT_LT(accept(listener, nullptr, nullptr), 0);
    EXPECT_EQ(errno, EAGAIN);
    close(listener);

    // Nobody listens there any more.
    const std::string refused = failure(pure_http_request(std::chrono::seconds(1), "GET", "http://127.0.0.1:" + port, ""));
    // The listener is closed, so the connection is refused. Only the prefix is checked because the
    // system's error text follows it.
    EXPECT_TRUE(refused.starts_with("Gagal menghubungkan ke 127.0.0.1:" + port + ": ")) << refused;
}

TEST(PureHttp, SerialisesRequests) {
    // The lowercase "post" comes out as "POST".
    PureHttpRequest r = pure_http_request_new("post", "/ping");
    // The "HOST" header set here does not appear. to_bytes writes Host from its argument,
    // "contoh".
    r = pure_http_request_with_header(std::move(r), "HOST", "lain");
    r = pure_http_request_with_body(std::move(r), "abc");
    // Content-Length comes from the body. No Content-Type is written because none was set.
    EXPECT_EQ(r.to_bytes("contoh"),
              "POST /ping HTTP/1.1\r\nHost: contoh\r\nAccept: */*\r\nContent-Length: 3\r\n"
              "User-Agent: Tarvo-Raverazad-HTTP/0.1.0\r\n\r\nabc");
}

TEST(PureHttp, ReadsAResponseCutAfterItsStatusLine) {
    int fds[2];
    // The socket pair stands in for a server whose answer stops after the status line.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const std::string sent = "HTTP/1.1 404 Not Found\r\n";
    ASSERT_EQ(write(fds[0], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    // Closing the writing end gives the reader end of file right after the status line.
    close(fds[0]);
    Result<PureHttpResponse, std::string> r = pure_http_read_response(fds[1]);
    close(fds[1]);
    ASSERT_TRUE(r.is_ok()) << r.error();
    EXPECT_EQ(r.value().status, 404);
    EXPECT_EQ(r.value().reason, "Not Found");
    EXPECT_TRUE(r.value().body.empty());

    // Here the peer closes without sending a byte, which fails, unlike the status-only answer
    // above.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    close(fds[0]);
    EXPECT_EQ(failure(pure_http_read_response(fds[1])), "Koneksi terputus saat membaca respons");
    close(fds[1]);
}
