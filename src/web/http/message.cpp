// Parsing requests and writing answers (see message.hpp).
#include "web/http/message.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"

namespace tarvo::http {

namespace {

// Unicode White_Space: the request line splits at runs of it.
bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // U+2000 to U+200A are the remaining White_Space characters.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The first two words of the request line.
std::pair<std::string_view, std::string_view> request_line_words(std::string_view line) {
    // Decodes by code point so multi-byte spaces such as U+3000 separate words too. Runs of white
    // space are skipped and missing words stay empty: "GET  /a?b HTTP/1.1" gives ("GET", "/a?b"),
    // a line of spaces gives two empty words.
    std::array<std::string_view, 2> words{};
    size_t found = 0;
    size_t i = 0;
    while (i < line.size() && found < 2) {
        Utf8Char c = utf8_decode(line, i);
        if (is_white_space(c.code_point)) {
            i += c.length;
            continue;
        }
        const size_t start = i;
        while (i < line.size()) {
            c = utf8_decode(line, i);
            if (is_white_space(c.code_point)) break;
            i += c.length;
        }
        words[found++] = line.substr(start, i - start);
    }
    return {words[0], words[1]};
}

void fill_request_line(HttpRequest& r) {
    const std::string_view head = r.head;
    // Only the first line of the head is read, and a head without LF is one line; a CR before the
    // LF is white space, so it never sticks to a word.
    const size_t lf = head.find('\n');
    auto [method, target] = request_line_words(lf == std::string_view::npos ? head : head.substr(0, lf));
    r.method = std::string(method);
    // With no target the path defaults to "/" and query stays absent.
    if (target.empty()) {
        r.path = "/";
        return;
    }
    // The target splits at its first '?': "/cari?q=a?b" gives path "/cari" and query "q=a?b",
    // while "/x?" gives an empty query that is present, not absent.
    const size_t q = target.find('?');
    r.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
}

std::string json_error(std::string_view message) {
    nlohmann::ordered_json body;
    body["sukses"] = false;
    body["galat"] = std::string(message);
    // Compact output; the replace handler writes a message with invalid UTF-8 with its bad bytes
    // replaced instead of throwing, and ordered_json keeps sukses before galat.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

HttpRequest http_parse_request(std::string_view text) {
    // The head ends at the first blank line and the body is everything after its four bytes;
    // without a blank line the whole text is the head and the body is empty.
    const size_t split = text.find("\r\n\r\n");
    if (split == std::string_view::npos) return http_request_from_parts(std::string(text), {});
    return http_request_from_parts(std::string(text.substr(0, split)), std::string(text.substr(split + 4)));
}

HttpRequest http_request_from_parts(std::string head, std::string body) {
    HttpRequest r;
    r.head = std::move(head);
    r.body = std::move(body);
    fill_request_line(r);
    return r;
}

// Codes not listed give an empty view, which http_status_text turns into the code alone.
std::string_view http_reason_phrase(uint16_t status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non-Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Content";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        default: return {};
    }
}

std::string http_status_text(uint16_t status) {
    std::string_view phrase = http_reason_phrase(status);
    // Example: 404 gives "404 NOT FOUND"; 299, having no phrase, gives "299 " with the space still
    // after the code.
    if (phrase.empty()) return fmt::format("{} ", status);
    return fmt::format("{} {}", status, utf8_to_upper(phrase));
}

HttpResponse http_standard_response(std::string status_text, std::string_view content_type, std::string body) {
    // Content-Length counts the body's bytes, not its characters.
    std::string headers = fmt::format("Content-Type: {}\r\nContent-Length: {}\r\n", content_type, body.size());
    return Composed{std::move(status_text), std::move(headers), std::move(body)};
}

// A 429 answer with Retry-After 60; the JSON body keeps its keys in the order they are set.
HttpResponse http_rate_limit_response() {
    nlohmann::ordered_json body;
    body["sukses"] = false;
    body["galat"] = "Rate limit terlampaui. Maksimal 120 permintaan per menit.";
    body["rate_limit"] = 120;
    body["window_detik"] = 60;
    std::string text = body.dump();
    std::string headers = fmt::format(
        "Content-Type: application/json; charset=utf-8\r\nRetry-After: 60\r\nContent-Length: {}\r\n", text.size());
    return Composed{http_status_text(429), std::move(headers), std::move(text)};
}

HttpResponse http_not_found_response(std::string_view method, std::string_view path) {
    return http_standard_response(http_status_text(404), "application/json; charset=utf-8",
                                  json_error(fmt::format("Endpoint tidak ditemukan: {} {}", method, path)));
}

// Answers an OPTIONS request that no route took, with an empty body and no Content-Type.
HttpResponse http_preflight_response() {
    return Composed{"204 NO CONTENT",
                    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                    "Access-Control-Allow-Headers: Content-Type\r\n"
                    "Content-Length: 0\r\n",
                    {}};
}

std::string http_error_body(std::string_view message) { return json_error(message); }

HttpResponse http_error_response(uint16_t status, std::string_view message) {
    return http_standard_response(http_status_text(status), "application/json; charset=utf-8", json_error(message));
}

// WriteMode{} means close and a full body, so the bytes carry "Connection: close";
// http_error_response builds a Composed, which std::get takes out.
std::string http_refusal_bytes(uint16_t status, std::string_view message) {
    return http_composed_bytes(std::get<Composed>(http_error_response(status, message)), WriteMode{});
}

// Example: status "404 NOT FOUND" with close set gives "HTTP/1.1 404 NOT FOUND\r\n", the header
// lines, "Connection: close\r\n", a blank line and the body. For HEAD the body is dropped but
// Content-Length still gives its size. The extra 40 bytes cover the fixed text.
std::string http_composed_bytes(const Composed& c, WriteMode mode) {
    std::string out;
    out.reserve(c.status.size() + c.headers.size() + c.body.size() + 40);
    out += "HTTP/1.1 ";
    out += c.status;
    out += "\r\n";
    out += c.headers;
    if (mode.close) out += "Connection: close\r\n";
    out += "\r\n";
    if (!mode.head_only) out += c.body;
    return out;
}

// Json, Html and JsonStatus are first turned into a Composed and go through the same path, so they
// honour mode; Raw and Stream ignore mode and always ask the caller to close.
bool http_write(net::Connection& connection, HttpResponse response, WriteMode mode) {
    static constexpr std::string_view kJson = "application/json; charset=utf-8";
    struct Writer {
        net::Connection& connection;
        WriteMode mode;
        bool operator()(Raw& r) {
            connection.write(r.text);
            return false;
        }
        bool operator()(Stream& s) {
            if (s.write) s.write(connection);
            return false;
        }
        // Json and Html always go out as "200 OK", written literally rather than through
        // http_status_text.
        bool operator()(Json& j) { return composed(http_standard_response("200 OK", kJson, std::move(j.body))); }
        bool operator()(Html& h) {
            return composed(http_standard_response("200 OK", "text/html; charset=utf-8", std::move(h.body)));
        }
        bool operator()(JsonStatus& j) {
            return composed(http_standard_response(http_status_text(j.status), kJson, std::move(j.body)));
        }
        bool operator()(Composed& c) {
            connection.write(http_composed_bytes(c, mode));
            // A Composed answer keeps the connection only when mode did not ask to close it.
            return !mode.close;
        }
        bool composed(HttpResponse r) { return (*this)(std::get<Composed>(r)); }
    };
    const bool keep = std::visit(Writer{connection, mode}, response);
    return keep && !connection.failed();
}

void http_write_response(net::Connection& connection, uint16_t status, std::string_view content_type,
                         std::string_view body, WriteMode mode) {
    // Whether the connection may stay open is dropped here.
    http_write(connection, http_standard_response(http_status_text(status), content_type, std::string(body)), mode);
}

}  // namespace tarvo::http
