/*
 * Tests the local Studio server from the request guard through to routing and streamed runs.
 * studio_guard is fed one parsed request at a time: it returns no response when the request may be
 * served and a composed 403 when it refuses. studio_route_table is compared in registration order.
 * studio_register_routes fills a Router whose routes and exempt list are then moved into an
 * http::RouterTable that router_answer dispatches on. The last test drives studio_api_run_stream
 * over a socket pair whose far end is already closed, so the run can only end through the
 * connection failing.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "compiler/compile_targets.hpp"
#include "studio/page.hpp"
#include "studio/routes.hpp"
#include "studio/run.hpp"
#include "studio/server.hpp"
#include "web/http/router.hpp"

namespace tarvo {
namespace {

using nlohmann::json;

// Builds only the request line and the header block and appends no blank line, because the body is
// handed to http_request_from_parts as a separate argument.
std::string head(const std::string& method, const std::string& target, const std::string& headers) {
    return method + " " + target + " HTTP/1.1\r\n" + headers;
}

TEST(StudioGuard, RefusesForeignHostsAndOriginsAndRequestsWithoutTheToken) {
    // The guard is bound to port 4321 and a 64-character token, so the cases below can test a
    // wrong token of the same length and one that is one character longer.
    const StudioGuard guard{4321, std::string(64, 'a')};
    // The baseline accepted header set is the loopback host on the guarded port plus the exact
    // token; several cases append a further header to it.
    const std::string good = "Host: 127.0.0.1:4321\r\nX-Tarvo-Token: " + guard.token + "\r\n";
    constexpr const char* kToken = R"({"sukses":false,"galat":"Akses ditolak: token sesi Studio tidak ada atau salah"})";
    constexpr const char* kHost = R"({"sukses":false,"galat":"Akses ditolak: Host atau Origin tidak diizinkan"})";
    struct Case {
        const char* method;
        const char* path;
        std::string headers;
        const char* refusal;  // null: served
    };
    const Case cases[] = {
        {"POST", "/api/run", good, nullptr},
        {"POST", "/api/run", "Host: localhost:4321\r\nx-tarvo-token: " + guard.token + "\r\n", nullptr},
        {"POST", "/api/run", good + "Origin: http://localhost:4321\r\n", nullptr},
        {"POST", "/api/run", "Host: 127.0.0.1:4321\r\n", kToken},
        {"POST", "/api/run", "Host: 127.0.0.1:4321\r\nX-Tarvo-Token: " + std::string(64, 'b') + "\r\n", kToken},
        {"POST", "/api/run", "Host: 127.0.0.1:4321\r\nX-Tarvo-Token: " + guard.token + "a\r\n", kToken},
        {"POST", "/api/run", good + "X-Tarvo-Token: " + guard.token + "\r\n", kToken},
        {"GET", "/", "Host: 127.0.0.1:4321\r\n", nullptr},
        {"GET", "/index.html", "Host: localhost:4321\r\n", nullptr},
        {"POST", "/", "Host: 127.0.0.1:4321\r\n", kToken},
        {"POST", "/api/run", "Host: evil.example:4321\r\nX-Tarvo-Token: " + guard.token + "\r\n", kHost},
        {"POST", "/api/run", "X-Tarvo-Token: " + guard.token + "\r\n", kHost},
        {"POST", "/api/run", "Host: 127.0.0.1:4322\r\nX-Tarvo-Token: " + guard.token + "\r\n", kHost},
        {"POST", "/api/run", good + "Origin: http://evil.example\r\n", kHost},
        {"POST", "/api/run", good + "Origin: https://127.0.0.1:4321\r\n", kHost},
        {"POST", "/api/run", good + "Origin: null\r\n", kHost},
        {"GET", "/", "Host: evil.example\r\n", kHost},
    };
    for (const Case& c : cases) {
        // Every case is parsed with an empty body; the guard's decision depends only on the
        // method, path and headers.
        const http::HttpRequest request = http::http_request_from_parts(head(c.method, c.path, c.headers), "");
        const std::optional<http::HttpResponse> refused = studio_guard(guard, request);
        if (!c.refusal) {
            EXPECT_FALSE(refused) << c.method << " " << c.path << "\n" << c.headers;
            continue;
        }
        ASSERT_TRUE(refused) << c.method << " " << c.path << "\n" << c.headers;
        // Refusals must be the Composed alternative of HttpResponse, which carries the status,
        // headers and body checked below.
        const auto* composed = std::get_if<http::Composed>(&*refused);
        ASSERT_NE(composed, nullptr);
        EXPECT_EQ(composed->status, "403 FORBIDDEN");
        EXPECT_EQ(composed->body, c.refusal) << c.headers;
        // A refusal must carry no Access-Control header of any kind.
        EXPECT_EQ(composed->headers.find("Access-Control"), std::string::npos);
    }
}

// Tokens must be exactly 64 lowercase hex digits, and two calls must give different values.
TEST(StudioGuard, TokensAreFreshSixtyFourHexDigits) {
    const std::string a = studio_session_token();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, studio_session_token());
    EXPECT_EQ(studio_banner(80, a),
              std::string(63, '=') + "\nTARVO STUDIO (IDE MANDIRI LINTAS PLATFORM) AKTIF!\n" +
                  "   Buka browser Anda di: http://127.0.0.1:80/?token=" + a +
                  "\n   Tekan Ctrl+C di terminal ini untuk keluar.\n" + std::string(63, '=') + "\n");
}

TEST(StudioRoutes, MatchExactlyTheirMethodAndPathAndPassTheirArguments) {
    // Every route, in the order they are registered.
    const std::vector<std::string> expected = {
        "GET /", "GET /index.html", "POST /api/run", "POST /api/run/stream", "POST /api/check",
        "POST /api/playground/eval", "GET /api/contoh", "GET /api/rate/status", "POST /api/file/simpan",
        "POST /api/file/baca", "POST /api/file/hapus", "GET /api/file/list", "POST /api/search",
        "POST /api/folder/buat", "POST /api/workspace/set", "GET /api/modul", "GET /api/snippets",
        "GET /api/dashboard", "POST /api/git/status", "POST /api/git/commit", "POST /api/git/log",
        "POST /api/proyek/init", "GET /api/compile/targets", "POST /api/compile/native", "POST /api/compile/rust",
        "POST /api/compile/llvm", "POST /api/compile/wasm", "POST /api/compile/wgsl", "POST /api/compile/ebpf",
        "POST /api/cargo/test", "POST /api/repl/eval", "POST /api/repl/reset", "GET /api/repl/vars",
        "POST /api/format", "POST /api/doc/generate", "POST /api/debug/breakpoints", "POST /api/debug/step",
        "POST /api/debug/snapshot", "POST /api/ai/autocomplete"};
    // The list length is pinned at 39, so adding or removing a route means changing both this
    // count and the list.
    ASSERT_EQ(expected.size(), 39u);
    std::vector<std::string> seen;
    // Each route is rendered as "METHOD path" so that both the set of routes and their
    // registration order are compared in one check.
    for (const StudioRoute& r : studio_route_table()) seen.push_back(std::string(r.method) + " " + std::string(r.path));
    EXPECT_EQ(seen, expected);

    http::Router router;
    studio_register_routes(router);
    // Registration puts exactly the two page routes on the exempt list, in the same order they
    // appear in the table.
    ASSERT_EQ(router.exempt.size(), 2u);
    EXPECT_EQ(router.exempt[0], (std::pair<std::string, std::string>{"GET", "/"}));
    EXPECT_EQ(router.exempt[1], (std::pair<std::string, std::string>{"GET", "/index.html"}));
    http::RateLimiter limiter(0, std::chrono::seconds(60));
    // The router's routes and exempt list are moved into the table, so the router must not be used
    // after this line.
    http::RouterTable table{std::move(router.routes), std::move(router.exempt), {}, &limiter};
    auto answer = [&](const std::string& method, const std::string& target, const std::string& body) {
        return http::router_answer(table, http::http_request_from_parts(head(method, target, "Host: x\r\n"), body),
                                   "127.0.0.1");
    };
    auto json_body = [](const http::HttpResponse& r) { return std::get<http::Json>(r).body; };
    // The query string is ignored when matching the path, and the body is the program source.
    // Running "cetak(2)" gives the result "nihil" and one output line, "2".
    EXPECT_EQ(json_body(answer("POST", "/api/run?x=1", "cetak(2)")), R"({"sukses":true,"hasil":"nihil","output":["2"]})");
    EXPECT_EQ(json_body(answer("GET", "/api/compile/targets", "")), compile_targets_json());
    // The stream route answers with the Stream alternative rather than a JSON body.
    EXPECT_TRUE(std::holds_alternative<http::Stream>(answer("POST", "/api/run/stream", "1")));
    for (const char* target : {"native", "rust", "llvm", "wasm", "wgsl", "ebpf"}) {
        // A lexical error comes back before anything is written, with the route's own target word.
        const json reply = json::parse(json_body(answer("POST", std::string("/api/compile/") + target,
                                                        R"({"source":"\"abc"})")));
        EXPECT_EQ(reply["target"], target);
        EXPECT_EQ(reply["sukses"], false);
    }
    const auto page = std::get<http::Html>(answer("GET", "/", "")).body;
    EXPECT_EQ(page, kStudioPage);
    // /index.html serves the same page as /, and its request body is ignored.
    EXPECT_EQ(std::get<http::Html>(answer("GET", "/index.html", "x")).body, page);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    // A registered path reached with the wrong method gets no JSON answer: /api/run is POST-only
    // and /api/repl/vars is GET-only.
    EXPECT_FALSE(std::holds_alternative<http::Json>(answer("GET", "/api/run", "")));
    EXPECT_FALSE(std::holds_alternative<http::Json>(answer("POST", "/api/repl/vars", "")));
}

TEST(StudioRunStream, AnEndlessRunStopsOnceTheBrowserHasGone) {
    // The answer returns only when the run has ended: without the stop it
    // would print into the channel for ever.
    int fds[2];
    // The peer end is closed at once, so the stream's first write has nowhere to go.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::close(fds[1]);
    // The connection is created with a 1000 ms timeout on the surviving end of the pair.
    net::Connection connection(fds[0], "127.0.0.1", std::chrono::milliseconds(1000));
    studio_api_run_stream("ulang { cetak(1) }", connection);
    // After the run returns, the connection must report itself as failed.
    EXPECT_TRUE(connection.failed());
    ::close(fds[0]);
}

}  // namespace
}  // namespace tarvo
