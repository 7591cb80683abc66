// The records every route works with and the two ends that turn bytes into
// them and them into bytes: `HttpRequest` and `http_parse_request`,
// `HttpResponse` and its writer, and the framework's fixed answers.
//
// Answers go out in the standard layout: a status line, Content-Type,
// Content-Length, "Connection: close" when (and only when) the server closes
// the connection after the answer, an empty line and the body (none for a
// HEAD request).  No answer carries a CORS header: a page from any origin
// could otherwise read what a local server says.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "net/server.hpp"

namespace tarvo::http {

struct HttpRequest {
    std::string method;
    std::string path;
    std::string head;
    std::string body;
    std::optional<std::string> query;
};

// Parses one received request text (already valid UTF-8).  Never fails:
// missing parts are empty, "/" (path) or absent (query).
HttpRequest http_parse_request(std::string_view text);
// The same from a head and a body taken apart by the framing.
HttpRequest http_request_from_parts(std::string head, std::string body);

// The variants, in order: Raw (written byte for byte; the connection then
// closes), Json and Html (200 with their content type), JsonStatus (its
// code's status text, JSON content type), Stream (a one-shot writer given the
// open connection; the connection then closes) and Composed: a status line's
// text, header lines (each ending in CR LF, Content-Length among them) and a
// body, to which the writer may still add "Connection: close", so that its
// connection can stay open.
struct Raw {
    std::string text;
};
struct Json {
    std::string body;
};
struct Html {
    std::string body;
};
struct JsonStatus {
    std::string body;
    uint16_t status;
};
struct Stream {
    std::function<void(net::Connection&)> write;
};
struct Composed {
    std::string status;   // "404 Not Found"
    std::string headers;  // complete lines
    std::string body;
};
using HttpResponse = std::variant<Raw, Json, Html, JsonStatus, Stream, Composed>;

// The status text of a JsonStatus (and of the framework's own JSON answers):
// "201 CREATED", "400 BAD REQUEST", "404 NOT FOUND", "429 TOO MANY REQUESTS",
// "500 INTERNAL SERVER ERROR", "200 OK" for 200, and for any other code the
// code with its standard reason phrase upper-cased ("403 FORBIDDEN").
std::string http_status_text(uint16_t status);
// The standard reason phrase of a code ("Not Found"); empty for a code that
// has none.
std::string_view http_reason_phrase(uint16_t status);

// The standard layout with the status text, content type and body.
HttpResponse http_standard_response(std::string status_text, std::string_view content_type, std::string body);

// The framework's fixed answers.
HttpResponse http_rate_limit_response();
HttpResponse http_not_found_response(std::string_view method, std::string_view path);
HttpResponse http_preflight_response();
// {"sukses":false,"galat":message} in the standard layout.
HttpResponse http_error_response(uint16_t status, std::string_view message);
// The complete bytes of an error answer after which the connection closes
// (the framing's refusals: 400, 408, 413, 431).
std::string http_refusal_bytes(uint16_t status, std::string_view message);

// Compact JSON of {"sukses":false,"galat":message}.
std::string http_error_body(std::string_view message);

struct WriteMode {
    bool close = true;       // the connection closes after this answer
    bool head_only = false;  // the request was HEAD: no body
};
// Writes the response; gives whether the connection may stay open (a Raw or
// a Stream answer, or a failed write, closes it).  Write errors are ignored.
bool http_write(net::Connection& connection, HttpResponse response, WriteMode mode);
// Writes one standard-layout answer.
void http_write_response(net::Connection& connection, uint16_t status, std::string_view content_type,
                         std::string_view body, WriteMode mode = {});
// The bytes of a Composed answer (what http_write sends for it).
std::string http_composed_bytes(const Composed& c, WriteMode mode);

}  // namespace tarvo::http
