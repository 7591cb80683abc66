// The system's own minimal HTTP/1.1 client over plain TCP: one request per
// connection, no TLS, no redirects, no chunked or compressed bodies.  The
// package publisher sends its publish request through it and the self-test
// checks its request serialisation.  It shares nothing with the TLS-capable
// client behind the `http_*` builtins.
//
// A response is bounded: a status or header line of at most kPureHttpMaxLine
// bytes, at most kPureHttpMaxHeaderLines header lines and a body of at most
// kPureHttpMaxBody bytes; beyond, the call fails with "Respons HTTP melebihi
// batas ukuran" instead of allocating what a server announces.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tarvo {

inline constexpr uint64_t kPureHttpMaxBody = uint64_t{64} << 20;
inline constexpr size_t kPureHttpMaxLine = size_t{64} << 10;
inline constexpr size_t kPureHttpMaxHeaderLines = 100;

struct PureHttpRequest {
    std::string method;   // upper case
    std::string path;     // sent unchanged, query string included
    std::string version;  // "HTTP/1.1"
    std::map<std::string, std::string> headers;  // names compared exactly
    std::string body;

    // The request line, "Host: {host}", every header whose name is not host
    // (in any letter case), an empty line and the body.
    std::string to_bytes(std::string_view host) const;
};

struct PureHttpResponse {
    uint16_t status = 0;
    std::string reason;
    std::map<std::string, std::string> headers;  // trimmed; a later line of a name replaces the earlier
    std::string body;
};

// The method upper-cased, the path, "HTTP/1.1", no body, and the headers
// User-Agent "Tarvo-Raverazad-HTTP/0.1.0" and Accept "*/*".
PureHttpRequest pure_http_request_new(std::string_view method, std::string_view path);
PureHttpRequest pure_http_request_with_header(PureHttpRequest request, std::string_view name, std::string_view value);
// The body replaced, and Content-Length set to its size.
PureHttpRequest pure_http_request_with_body(PureHttpRequest request, std::string body);

// Reads one response from the connected socket `fd`: the status line, the
// header lines up to an empty line or the end of the stream, and exactly the
// Content-Length bytes of body (none without the header).
Result<PureHttpResponse, std::string> pure_http_read_response(int fd);

// One exchange: the URL ("http://" optional, "https://" refused before any
// connection) taken apart into host, port (80 by default) and path; the first
// address the resolver gives connected within `timeout`, which also bounds
// each read and write; the request written; one response read.  Every status
// is a successful return; failures are the Indonesian texts of the client.
Result<PureHttpResponse, std::string> pure_http_request(std::chrono::milliseconds timeout, std::string_view method,
                                                        std::string_view url, std::string_view body,
                                                        std::optional<std::string_view> content_type = std::nullopt);

}  // namespace tarvo
