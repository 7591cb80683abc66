// The HTTP framework on a real socket: persistent connections and when they
// close, HEAD, pipelining, bodies by length or in chunks, interim answers,
// every refusal of the framing, silent peers (answered in time, and no delay
// for anyone else), handlers that fail abnormally, and Stream answers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "../../net/loopback_client.hpp"
#include "web/http/router.hpp"

using namespace tarvo;
using namespace tarvo::http;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// Echoes what the handler saw: "method path|query|body".
HttpResponse echo(const HttpRequest& r) {
    return Html{fmt::format("{} {}|{}|{}", r.method, r.path, r.query.value_or("-"), r.body)};
}

struct EchoServer {
    RateLimiter unlimited{0, 60s};
    std::unique_ptr<net::Server> server;

    explicit EchoServer(net::ServerLimits limits = http_server_limits()) {
        auto bound = net::Server::bind(0, limits);
        EXPECT_TRUE(bound.is_ok()) << bound.error();
        Router router = router_new(bound.release_value());
        router.limiter = &unlimited;
        router_add_route(router, "*", "/echo", echo);
        router_add_route(router, "GET", "/lempar", [](const HttpRequest&) -> HttpResponse {
            throw std::runtime_error("gagal");
        });
        router_add_route(router, "GET", "/aliran", [](const HttpRequest&) -> HttpResponse {
            return Stream{[](net::Connection& c) { c.write("aliran mentah"); }};
        });
        server = router_start(std::move(router));
    }
    uint16_t port() const { return server->port(); }
};

std::string html(std::string_view body, bool close) {
    return fmt::format("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n{}\r\n{}",
                       body.size(), close ? "Connection: close\r\n" : "", body);
}

std::string refusal(uint16_t status, std::string_view message) { return http_refusal_bytes(status, message); }

}  // namespace

TEST(HttpSession, PersistentConnectionsCloseExactlyWhenAsked) {
    EchoServer s;
    const int fd = loopback_connect(s.port());
    const std::string kept = html("GET /echo|-|", false);
    ASSERT_TRUE(send_all(fd, "GET /echo HTTP/1.1\r\nHost: a\r\n\r\n"));
    EXPECT_EQ(read_exactly(fd, kept.size()), kept);
    // Two requests in one write are answered in order.
    ASSERT_TRUE(send_all(fd, "GET /echo?a=1 HTTP/1.1\r\n\r\nGET /echo HTTP/1.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(read_until_closed(fd), html("GET /echo|a=1|", false) + html("GET /echo|-|", true));
    ::close(fd);

    struct Case {
        const char* request;
        std::string reply;
    };
    const Case cases[] = {
        {"GET /echo HTTP/1.0\r\n\r\n", html("GET /echo|-|", true)},
        {"GET /echo\r\n\r\n", html("GET /echo|-|", true)},
        {"GET /echo HTTP/1.1\r\nconnection: Keep-Alive, CLOSE\r\n\r\n", html("GET /echo|-|", true)},
        // HEAD: the head alone, with the body's length.
        {"HEAD /echo HTTP/1.1\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 13\r\nConnection: close\r\n\r\n"},
        // Bare line feeds end lines too.
        {"POST /echo HTTP/1.1\nContent-Length: 3\nConnection: close\n\nabc", html("POST /echo|-|abc", true)},
        // After a Stream the connection closes.
        {"GET /aliran HTTP/1.1\r\n\r\n", "aliran mentah"},
        // A handler that throws costs its own connection only.
        {"GET /lempar HTTP/1.1\r\n\r\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(exchange(s.port(), c.request), c.reply) << c.request;

    // HTTP/1.0 that asks to keep the connection keeps it.
    const int old = loopback_connect(s.port());
    ASSERT_TRUE(send_all(old, "GET /echo HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
    EXPECT_EQ(read_exactly(old, kept.size()), kept);
    ::close(old);
}

TEST(HttpSession, BodiesByLengthAndInChunks) {
    EchoServer s;
    struct Case {
        std::string request;
        std::string body;
    };
    const Case cases[] = {
        {"POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "hello"},
        {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=y\r\n dunia\r\n0\r\nT: 1\r\n\r\n",
         "hello dunia"},
        {"POST /echo HTTP/1.1\r\ntransfer-encoding: Chunked\r\n\r\n0\r\n\r\n", ""},
        // Body bytes that are not UTF-8 reach the handler replaced.
        {"POST /echo HTTP/1.1\r\nContent-Length: 1\r\n\r\n\xff", "\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        const int fd = loopback_connect(s.port());
        ASSERT_TRUE(send_all(fd, c.request));
        const std::string expected = html("POST /echo|-|" + c.body, false);
        EXPECT_EQ(read_exactly(fd, expected.size()), expected) << c.request;
        ::close(fd);
    }

    // A head that arrives a byte at a time.
    {
        const int slow = loopback_connect(s.port());
        for (char ch : std::string_view("GET /echo?s=1 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"))
            ASSERT_TRUE(send_all(slow, std::string_view(&ch, 1)));
        EXPECT_EQ(read_until_closed(slow), html("GET /echo|s=1|", true));
        ::close(slow);
    }

    // The head first, the body later, in pieces.
    const int fd = loopback_connect(s.port());
    ASSERT_TRUE(send_all(fd, "POST /echo HTTP/1.1\r\nContent-Length: 10\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(send_all(fd, "01234"));
    ASSERT_TRUE(send_all(fd, "56789"));
    EXPECT_EQ(read_until_closed(fd), html("POST /echo|-|0123456789", true));
    ::close(fd);

    // Expect: 100-continue gets the interim answer before the body is sent.
    const int waiting = loopback_connect(s.port());
    ASSERT_TRUE(send_all(waiting, "POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n"));
    EXPECT_EQ(read_exactly(waiting, 25), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(send_all(waiting, "ok"));
    const std::string expected = html("POST /echo|-|ok", false);
    EXPECT_EQ(read_exactly(waiting, expected.size()), expected);
    ::close(waiting);
}

TEST(HttpSession, RefusalsOfTheFraming) {
    EchoServer s;
    const std::string bad = refusal(400, "Permintaan HTTP tidak valid");
    const std::string too_large = refusal(413, "Badan permintaan terlalu besar (maksimal 16777216 byte)");
    const std::string head_too_large = refusal(431, "Kepala permintaan terlalu besar (maksimal 65536 byte)");
    struct Case {
        std::string request;
        std::string reply;
    };
    const Case cases[] = {
        {"POST /echo HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc", bad},
        {"POST /echo HTTP/1.1\r\nContent-Length: abc\r\n\r\n", bad},
        {"POST /echo HTTP/1.1\r\nContent-Length: -1\r\n\r\n", bad},
        {"POST /echo HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", bad},
        {"POST /echo HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", bad},
        {"POST /echo HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", bad},
        {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", bad},
        {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX", bad},
        {"POST /echo HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n", too_large},
        {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1000001\r\n", too_large},
        {"GET /echo HTTP/1.1\r\nX-Isi: " + std::string(70 * 1024, 'a') + "\r\n\r\n", head_too_large},
        {"GET /" + std::string(70 * 1024, 'a'), head_too_large},
        // Empty lines before a request line count towards the head's cap.
        {std::string(35 * 1024, '\r') + std::string(35 * 1024, '\n'), head_too_large},
        // So do trailers after the last chunk.
        {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + [] {
             std::string t;
             while (t.size() < 70 * 1024) t += "X-Ekor: 1\r\n";
             return t;
         }(),
         bad},
    };
    for (const Case& c : cases) EXPECT_EQ(exchange(s.port(), c.request), c.reply) << c.request.substr(0, 80);

    // A body of exactly the cap is taken.
    const std::string body(16 * 1024 * 1024, 'b');
    const int fd = loopback_connect(s.port());
    ASSERT_TRUE(send_all(fd, fmt::format("POST /echo HTTP/1.1\r\nContent-Length: {}\r\n\r\n{}", body.size(), body)));
    const std::string expected = html("POST /echo|-|" + body, false);
    EXPECT_EQ(read_exactly(fd, expected.size()) == expected, true);
    ::close(fd);
}

TEST(HttpSession, SilentPeers) {
    net::ServerLimits limits = http_server_limits();
    limits.request_timeout = 150ms;
    EchoServer quick(limits);
    const std::string timeout = refusal(408, "Waktu tunggu permintaan habis");
    EXPECT_EQ(exchange(quick.port(), ""), timeout);
    EXPECT_EQ(exchange(quick.port(), "GET /echo HTTP/1.1\r\nHost"), timeout);
    EXPECT_EQ(exchange(quick.port(), "POST /echo HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc"), timeout);
    // A peer that closes before its request is complete gets nothing.
    const int fd = loopback_connect(quick.port());
    ASSERT_TRUE(send_all(fd, "GET /echo HTTP/1.1\r\n"));
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(read_until_closed(fd), "");
    ::close(fd);
}

TEST(HttpSession, SixHundredSilentConnectionsDelayNobody) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 1400) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < 1400) GTEST_SKIP() << "too few file descriptors for 600 connections";
    EchoServer s;  // the default 10 s for a request
    std::vector<int> silent;
    for (int i = 0; i < 600; ++i) silent.push_back(loopback_connect(s.port()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(exchange(s.port(), "GET /echo HTTP/1.1\r\nConnection: close\r\n\r\n"), html("GET /echo|-|", true));
    // None of the silent ones has been answered yet: their time is not up.
    int answered = 0;
    for (int fd : silent) answered += has_input(fd);
    EXPECT_EQ(answered, 0);
    for (int fd : silent) ::close(fd);
}

TEST(HttpSession, ManyPipelinedRequestsAreAnsweredInTurn) {
    // Small stacks: answering the buffered requests must not nest per request.
    net::ServerLimits limits = http_server_limits();
    limits.worker_stack_bytes = 256 * 1024;
    EchoServer s(limits);
    constexpr int kRequests = 50'000;
    std::string requests;
    for (int i = 0; i < kRequests; ++i) requests += "GET /echo HTTP/1.1\n\n";
    const int fd = loopback_connect(s.port());
    // Sent from a thread of its own: the answers come while the requests go.
    std::thread sender([&] { EXPECT_TRUE(send_all(fd, requests)); });
    const std::string one = html("GET /echo|-|", false);
    const std::string replies = read_exactly(fd, one.size() * kRequests);
    sender.join();
    ::close(fd);
    ASSERT_EQ(replies.size(), one.size() * kRequests);
    for (int i = 0; i < kRequests; i += 997) ASSERT_EQ(replies.substr(i * one.size(), one.size()), one) << i;
}
