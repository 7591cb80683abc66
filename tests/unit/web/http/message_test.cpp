// Requests parsed from received text, status texts, the framework's fixed
// answers byte for byte, the writer of each response variant, and the
// answers of program handlers.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>

#include <optional>
#include <string>

#include "runtime/value.hpp"
#include "web/http/message.hpp"
#include "web/http/server_http.hpp"

using namespace tarvo;
using namespace tarvo::http;

namespace {

// Renders a Composed response, the variant every fixed answer uses; the mode's first flag adds
// Connection: close and the second drops the body, as the checks below show.
std::string bytes_of(const HttpResponse& r, WriteMode mode = {false, false}) {
    return http_composed_bytes(std::get<Composed>(r), mode);
}

}  // namespace

TEST(HttpParseRequest, Fields) {
    struct Case {
        std::string text;
        std::string method, path, head, body;
        std::optional<std::string> query;
    };
    // A query is nullopt when there is no question mark and empty when one ends the target, and
    // only the first question mark splits. Text without a CRLF blank line is all head, a one-word
    // line defaults the path to /, and the method keeps its letter case.
    const Case cases[] = {
        {"", "", "/", "", "", std::nullopt},
        {"GET /a/b?x=1&y=2 HTTP/1.1\r\nHost: h\r\n\r\nhello", "GET", "/a/b", "GET /a/b?x=1&y=2 HTTP/1.1\r\nHost: h",
         "hello", "x=1&y=2"},
        {"GET /a? HTTP/1.1", "GET", "/a", "GET /a? HTTP/1.1", "", ""},
        {"GET /a?x?y HTTP/1.1", "GET", "/a", "GET /a?x?y HTTP/1.1", "", "x?y"},
        {"GET /a HTTP/1.1\r\nHost: h", "GET", "/a", "GET /a HTTP/1.1\r\nHost: h", "", std::nullopt},
        // Bare line feeds: no blank line is found, but the request line is.
        {"POST /b HTTP/1.1\nHost: h\n\nbody", "POST", "/b", "POST /b HTTP/1.1\nHost: h\n\nbody", "", std::nullopt},
        {"POST / HTTP/1.1\r\n\r\nx\r\n\r\ny", "POST", "/", "POST / HTTP/1.1", "x\r\n\r\ny", std::nullopt},
        {"get /a HTTP/1.1", "get", "/a", "get /a HTTP/1.1", "", std::nullopt},
        {"GET", "GET", "/", "GET", "", std::nullopt},
        {"  GET\t /t  HTTP/1.1", "GET", "/t", "  GET\t /t  HTTP/1.1", "", std::nullopt},
        // U+3000 (ideographic space) separates words too.
        {"GET\u3000/u HTTP/1.1", "GET", "/u", "GET\u3000/u HTTP/1.1", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const HttpRequest r = http_parse_request(c.text);
        EXPECT_EQ(r.method, c.method) << c.text;
        EXPECT_EQ(r.path, c.path) << c.text;
        EXPECT_EQ(r.head, c.head) << c.text;
        EXPECT_EQ(r.body, c.body) << c.text;
        EXPECT_EQ(r.query, c.query) << c.text;
    }
}

TEST(HttpAnswers, StatusTexts) {
    const std::pair<uint16_t, std::string> cases[] = {
        {200, "200 OK"},       {201, "201 CREATED"},     {400, "400 BAD REQUEST"},
        {404, "404 NOT FOUND"}, {429, "429 TOO MANY REQUESTS"}, {500, "500 INTERNAL SERVER ERROR"},
        {403, "403 FORBIDDEN"}, {413, "413 CONTENT TOO LARGE"}, {299, "299 "},
    };
    // A code outside the table gives the number and a trailing space, as 299 shows.
    for (const auto& [code, text] : cases) EXPECT_EQ(http_status_text(code), text) << code;
}

TEST(HttpAnswers, FixedAnswersByteForByte) {
    const std::string preflight = bytes_of(http_preflight_response());
    EXPECT_EQ(preflight,
              "HTTP/1.1 204 NO CONTENT\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
              "Access-Control-Allow-Headers: Content-Type\r\nContent-Length: 0\r\n\r\n");
    // Pins the preflight's length, so the live server test can compare curl's output with it by
    // size.
    EXPECT_EQ(preflight.size(), 140u);
    // Content-Length 62 counts the JSON body: 25 bytes up to the message's opening quote, 35 of
    // message, and the closing quote and brace.
    EXPECT_EQ(bytes_of(http_not_found_response("GET", "/nope")),
              "HTTP/1.1 404 NOT FOUND\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 62\r\n\r\n"
              "{\"sukses\":false,\"galat\":\"Endpoint tidak ditemukan: GET /nope\"}");
    // An empty request: method empty, path "/", two blanks in a row.
    EXPECT_NE(bytes_of(http_not_found_response("", "/")).find("\"Endpoint tidak ditemukan:  /\""), std::string::npos);
    const std::string body =
        "{\"sukses\":false,\"galat\":\"Rate limit terlampaui. Maksimal 120 permintaan per menit.\","
        "\"rate_limit\":120,\"window_detik\":60}";
    // With the close flag, Connection: close follows Content-Length; Retry-After matches the 60
    // second window named in the body.
    EXPECT_EQ(bytes_of(http_rate_limit_response(), {true, false}),
              "HTTP/1.1 429 TOO MANY REQUESTS\r\nContent-Type: application/json; charset=utf-8\r\nRetry-After: 60\r\n"
              "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // A HEAD request gets the head alone, with the body's length.
    EXPECT_EQ(bytes_of(http_standard_response("200 OK", "text/html; charset=utf-8", "é"), {false, true}),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 2\r\n\r\n");
    // Refusals go straight to bytes with their own close line; the 80 is 25 bytes of prefix, 53 of
    // message and 2 closing characters.
    EXPECT_EQ(http_refusal_bytes(431, "Kepala permintaan terlalu besar (maksimal 65536 byte)"),
              "HTTP/1.1 431 REQUEST HEADER FIELDS TOO LARGE\r\nContent-Type: application/json; charset=utf-8\r\n"
              "Content-Length: 80\r\nConnection: close\r\n\r\n"
              "{\"sukses\":false,\"galat\":\"Kepala permintaan terlalu besar (maksimal 65536 byte)\"}");
}

TEST(HttpHandlerResults, PartsAndAnswers) {
    // Builds a map Value from literal pairs, so each case fits on one line.
    auto map = [](std::initializer_list<std::pair<const char*, Value>> entries) {
        ValueMap m;
        for (auto& [k, v] : entries) m.insert({k, v});
        return Value::map(std::move(m));
    };
    const std::string json = "Content-Type: application/json; charset=utf-8\r\n";
    struct Case {
        Value result;
        std::string header;
        uint16_t status;
        std::string body;
    };
    // A text result is the body. A map gives status, badan and header: the status is clamped to
    // 0..65535 and truncated, a non-number status is ignored, and a non-text badan becomes JSON. A
    // map without badan, or any other value, is sent whole as JSON with a JSON content type.
    const Case cases[] = {
        {Value::text("halo"), "", 200, "halo"},
        {map({{"status", Value::number(404)}, {"badan", Value::text("tidak ada")}}), "", 404, "tidak ada"},
        {map({{"status", Value::number(70000)}, {"badan", Value::text("")}}), "", 65535, ""},
        {map({{"status", Value::number(-5)}, {"badan", Value::text("")}}), "", 0, ""},
        {map({{"status", Value::number(201.9)}, {"badan", Value::list({Value::number(1)})}}), "", 201, "[1]"},
        {map({{"status", Value::text("404")}, {"badan", Value::text("x")}}), "", 200, "x"},
        {map({{"header", Value::text("X-A: 1\r\n")}, {"badan", map({{"a", Value::number(1)}})}}), "X-A: 1\r\n", 200,
         "{\"a\":1}"},
        {map({{"status", Value::number(201)}}), json, 200, "{\"status\":201}"},
        {Value::number(42), json, 200, "42"},
        {Value(), json, 200, "null"},
    };
    for (const Case& c : cases) {
        auto parts = http_handler_result_parts(c.result);
        ASSERT_TRUE(parts.is_ok());
        EXPECT_EQ(parts.value().header, c.header) << c.body;
        EXPECT_EQ(parts.value().status, c.status) << c.body;
        EXPECT_EQ(parts.value().body, c.body);
    }
    // An empty header gets the html content type; the close flag adds the Connection line after
    // Content-Length.
    EXPECT_EQ(bytes_of(http_handler_answer({"", 200, "halo"}), {true, false}),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 4\r\n"
              "Connection: close\r\n\r\nhalo");
    // A handler-supplied content type in any letter case suppresses the default; handler answers
    // use the mixed-case reason Not Found, unlike the fixed answers' NOT FOUND.
    EXPECT_EQ(bytes_of(http_handler_answer({"content-TYPE: text/plain\r\n", 404, "x"})),
              "HTTP/1.1 404 Not Found\r\ncontent-TYPE: text/plain\r\nContent-Length: 1\r\n\r\nx");
    EXPECT_EQ(bytes_of(http_handler_answer({"X-A: 1\r\n", 299, ""})),
              "HTTP/1.1 299 \r\nX-A: 1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n\r\n");
    // A value that contains itself has no JSON text: the handler's failure.
    Value self = Value::list({});
    // The list now holds itself, so it has no JSON form and the parts call reports an error.
    self.as_list().push_back(self);
    EXPECT_FALSE(http_handler_result_parts(self).is_ok());
    // Empties the list so that it no longer contains itself when it goes out of scope.
    self.as_list().clear();
}

TEST(HttpAnswers, WriterOfEachVariant) {
    int pair[2];
    // A connected socket pair: responses are written on one end and read back from the other.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Each check wraps the same write end in a new Connection and checks whether http_write
    // reports the connection as kept. It then reads without waiting, since the bytes are already
    // queued; if nothing was read, the result is an empty string.
    auto written = [&](HttpResponse r, WriteMode mode, bool keeps) {
        net::Connection c(pair[0], "127.0.0.1", std::chrono::milliseconds(1000));
        EXPECT_EQ(http_write(c, std::move(r), mode), keeps);
        std::string out(4096, '\0');
        const ssize_t n = ::recv(pair[1], out.data(), out.size(), MSG_DONTWAIT);
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    };
    const std::string json = "application/json; charset=utf-8";
    EXPECT_EQ(written(Json{"{}"}, {false, false}, true),
              "HTTP/1.1 200 OK\r\nContent-Type: " + json + "\r\nContent-Length: 2\r\n\r\n{}");
    // The close flag makes the write report the connection as not kept.
    EXPECT_EQ(written(Html{"<p>"}, {true, false}, false),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 3\r\nConnection: close\r\n\r\n<p>");
    EXPECT_EQ(written(JsonStatus{"[]", 403}, {false, false}, true),
              "HTTP/1.1 403 FORBIDDEN\r\nContent-Type: " + json + "\r\nContent-Length: 2\r\n\r\n[]");
    // Head-only mode sends no body, yet the connection is still kept.
    EXPECT_EQ(written(JsonStatus{"[]", 500}, {false, true}, true),
              "HTTP/1.1 500 INTERNAL SERVER ERROR\r\nContent-Type: " + json + "\r\nContent-Length: 2\r\n\r\n");
    // Raw goes out unchanged, valid HTTP or not, and ends the connection.
    EXPECT_EQ(written(Raw{"bukan http"}, {false, false}, false), "bukan http");
    // A stream writes through the connection itself, and like Raw it ends the connection.
    EXPECT_EQ(written(Stream{[](net::Connection& c) { c.write("a"); c.write("b"); }}, {false, false}, false), "ab");
    {
        net::Connection c(pair[0], "127.0.0.1", std::chrono::milliseconds(1000));
        // Writes one response straight from status, content type and body; there is no keep-alive
        // result to check.
        http_write_response(c, 201, "text/plain", "dibuat", {false, false});
    }
    std::string out(4096, '\0');
    out.resize(static_cast<size_t>(::recv(pair[1], out.data(), out.size(), MSG_DONTWAIT)));
    EXPECT_EQ(out, "HTTP/1.1 201 CREATED\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\ndibuat");
    // A peer that has gone: the write fails quietly and the connection closes.
    ::close(pair[1]);
    // Wraps the write end again after its peer has been closed.
    net::Connection gone(pair[0], "127.0.0.1", std::chrono::milliseconds(1000));
    EXPECT_FALSE(http_write(gone, Json{"{}"}, {false, false}));
    ::close(pair[0]);
}
