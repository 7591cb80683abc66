// The HTTP client builtins: `http_get`, `http_post`, `http_get_detil` and
// `http_post_detil`, one blocking request per call through libcurl (a fresh
// handle each time: certificate checks, gzip, at most 5 redirects, 30 s for
// the whole exchange).  A failed request is reported in the result ("sukses"
// false, "salah" why), never as an error; only a URL that is not a `teks` is.
#include "web/http/client.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "stdlib/json_convert.hpp"
#include "web/http/curl_library.hpp"
#include "web/http/message.hpp"

namespace tarvo::http {

namespace {

// URLs naming this host get the built-in sample answer of the plain builtins.
constexpr std::string_view kDemoApiHost = "api.tarvo.dev";
// Cap on the collected body, 10 MiB; on_body refuses the chunk that would pass it, which ends the
// transfer, and perform then reports success with an empty body rather than a failure.
constexpr size_t kMaxResponseBytes = 10 * 1024 * 1024;
constexpr long kTimeoutSeconds = 30;
constexpr long kMaxRedirects = 5;

// State shared by both libcurl callbacks for one transfer; perform hands its address as WRITEDATA
// and HEADERDATA, so it must outlive easy_perform.
struct Exchange {
    std::string body;
    bool body_too_large = false;
    // The headers of the latest response (a redirect's are dropped when the
    // next response starts).
    std::vector<std::pair<std::string, std::string>> headers;
};

// Appends each chunk of size * count bytes. Returning anything but n makes libcurl stop with
// CURLE_WRITE_ERROR, which perform tells apart from other write errors through body_too_large.
// Example: with 100 bytes short of the cap held, a 16 KiB chunk is refused whole, so the kept body
// never exceeds the cap.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    if (ex->body.size() + n > kMaxResponseBytes) {
        ex->body_too_large = true;
        return 0;  // stops the transfer
    }
    ex->body.append(data, n);
    return n;
}

// Called once per header line, status lines and the blank closing line included. Clearing on a
// status line keeps only the last response's headers after redirects; lines without a colon are
// skipped. Names are lower-cased and values trimmed of spaces and tabs, so "Content-Type:
// text/html \r\n" becomes ("content-type", "text/html").
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        ex->headers.clear();
        return n;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    ex->headers.emplace_back(utf8_to_lower(line.substr(0, colon)), std::string(value));
    return n;
}

// Turns a libcurl code into the short kind shown in the failure text; connect and TLS errors share
// "Connection Failed", and every code not listed, a timeout included, becomes "Network Error".
std::string_view failure_kind(CURLcode code) {
    switch (code) {
        case CURLE_URL_MALFORMAT: return "Bad URL";
        case CURLE_UNSUPPORTED_PROTOCOL: return "Unknown Scheme";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return "Dns Failed";
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM: return "Connection Failed";
        case CURLE_TOO_MANY_REDIRECTS: return "Too Many Redirects";
        case CURLE_WEIRD_SERVER_REPLY: return "Bad Status";
        default: return "Network Error";
    }
}

// The result of a failed request, an ordinary map a script inspects rather than an error: sukses
// false, status only when a response arrived and a null value otherwise, the URL as the caller
// gave it, an empty badan and salah with the reason.
Value failure(const std::string& url, std::optional<long> status, std::string why) {
    ValueMap m;
    m.insert({"sukses", Value::boolean(false)});
    m.insert({"status", status ? Value::number(static_cast<double>(*status)) : Value()});
    m.insert({"url", Value::text(url)});
    m.insert({"badan", Value::text("")});
    m.insert({"salah", Value::text(std::move(why))});
    return Value::map(std::move(m));
}

std::string transport_failure(std::string_view url, std::string_view kind, std::string_view detail) {
    std::string out = fmt::format("{}: {}", url, kind);
    if (!detail.empty()) out += fmt::format(": {}", detail);
    return out;
}

// post sends data; detailed adds the header map and badan_json. data points at the caller's second
// argument, set by call only for POST, and perform reads it only when post is set.
struct Request {
    bool post = false;
    bool detailed = false;
    const Value* data = nullptr;  // POST
};

// The URL as the client normalises it, or a transport failure's text when it
// cannot be taken (not a URL; not http or https).
Result<std::string, std::string> check_url(const CurlLibrary& c, const std::string& url) {
    // The CURLU handle is owned by a unique_ptr so url_cleanup runs on every return path.
    std::unique_ptr<CURLU, decltype(c.url_cleanup)> handle(c.url(), c.url_cleanup);
    // libcurl's own URL parser decides what is a URL; its error string becomes the failure detail.
    if (CURLUcode uc = c.url_set(handle.get(), CURLUPART_URL, url.c_str(), 0); uc != CURLUE_OK)
        return Err(transport_failure(url, "Bad URL", c.url_strerror(uc)));
    char* normalised = nullptr;
    // If url_get gives nothing, the text falls back to the URL as passed.
    c.url_get(handle.get(), CURLUPART_URL, &normalised, 0);
    std::string text = normalised ? normalised : url;
    c.free(normalised);
    char* scheme = nullptr;
    c.url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0);
    const std::string s = scheme ? utf8_to_lower(scheme) : std::string();
    c.free(scheme);
    // The scheme is compared lower-cased; a missing scheme gives an empty string and so "Unknown
    // Scheme" with no detail.
    if (s != "http" && s != "https") return Err(transport_failure(text, "Unknown Scheme", s));
    return text;
}

// Only a missing libcurl or a payload write_json_text cannot encode is a runtime error; a rejected
// URL, a transport failure or a status of 400 or more comes back as a failure map. The payload is
// built before the handle because POSTFIELDS keeps only a pointer, so payload must live until
// easy_perform returns.
EvalResult perform(CallContext& cx, const std::string& url, const Request& req) {
    const CurlLibrary* library = curl_library();
    if (!library) return runtime_err(curl_library_error(), cx.span);
    const CurlLibrary& c = *library;
    Result<std::string, std::string> checked = check_url(c, url);
    if (!checked.is_ok()) return failure(url, std::nullopt, checked.error());
    const std::string& normalised = checked.value();

    std::string payload;
    bool json_payload = false;
    if (req.post) {
        // A teks is sent as its bytes; any other value is encoded as JSON and marked so the JSON
        // content type is added below.
        if (req.data->is_text()) {
            payload = req.data->as_text();
        } else {
            payload = TRY(write_json_text(*req.data, false, cx.span));
            json_payload = true;
        }
    }

    std::unique_ptr<CURL, decltype(c.easy_cleanup)> curl(c.easy_init(), c.easy_cleanup);
    // A handle that cannot be created is reported as a Network Error with no detail.
    if (!curl) return failure(url, std::nullopt, transport_failure(normalised, "Network Error", ""));
    Exchange ex;
    // libcurl writes its specific message here; starting empty lets an untouched buffer fall back
    // to easy_strerror.
    char error_text[CURL_ERROR_SIZE] = "";
    CURL* h = curl.get();
    c.easy_setopt(h, CURLOPT_URL, url.c_str());
    // Both the first request and every redirect target are limited to http and https, so a
    // redirect cannot move to another scheme.
    c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    c.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    c.easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    c.easy_setopt(h, CURLOPT_TIMEOUT, kTimeoutSeconds);
    // Keeps libcurl from using signals for its timeout, which matters when requests run on several
    // threads.
    c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // libcurl decodes the gzip body itself, so on_body and the size cap see decoded bytes.
    c.easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
    c.easy_setopt(h, CURLOPT_USERAGENT, "tarvo-http/0.1");
    c.easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    c.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    c.easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    c.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    c.easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    std::unique_ptr<curl_slist, decltype(c.slist_free_all)> headers(nullptr, c.slist_free_all);
    // slist_append returns the new list head; releasing and resetting moves ownership so
    // slist_free_all frees the list on every return.
    auto add_header = [&](const char* line) { headers.reset(c.slist_append(headers.release(), line)); };
    add_header("Accept: */*");
    if (req.post) {
        // A text goes without a Content-Type: libcurl would add a form type.
        add_header(json_payload ? "Content-Type: application/json" : "Content-Type:");
        c.easy_setopt(h, CURLOPT_POST, 1L);
        c.easy_setopt(h, CURLOPT_POSTFIELDS, payload.data());
        // The explicit size sends the payload whole even when it holds NUL bytes.
        c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    }
    c.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = c.easy_perform(h);
    long status = 0;
    // status stays 0 when no response arrived.
    c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Only a write error caused by the size cap counts as a completed request.
    const bool body_dropped = code == CURLE_WRITE_ERROR && ex.body_too_large;
    if (code != CURLE_OK && !body_dropped) {
        std::string detail = error_text[0] ? std::string(error_text) : std::string(c.easy_strerror(code));
        return failure(url, std::nullopt, transport_failure(normalised, failure_kind(code), detail));
    }
    // Example: a 404 answer gives a failure with status 404 and salah "HTTP 404".
    if (status >= 400) return failure(url, status, fmt::format("HTTP {}", status));

    // The body is made valid UTF-8 by utf8_lossy before it becomes a teks.
    std::string body = body_dropped ? std::string() : utf8_lossy(ex.body);
    ValueMap m;
    m.insert({"sukses", Value::boolean(true)});
    m.insert({"status", Value::number(static_cast<double>(status))});
    m.insert({"url", Value::text(url)});
    if (req.detailed) {
        ValueMap header_map;
        // Values that are not valid UTF-8 are left out, and for a repeated name only the first
        // line is kept, so of two Set-Cookie lines only the first appears.
        for (auto& [name, value] : ex.headers)
            if (utf8_is_valid(value) && header_map.find(name) == header_map.end())
                header_map.insert({name, Value::text(value)});
        m.insert({"header", Value::map(std::move(header_map))});
        // badan_json holds the parsed body, or null when the body is not JSON; a parse error is
        // not reported.
        Result<Value, ControlFlow> parsed = read_json_text(body, cx.span);
        m.insert({"badan_json", parsed.is_ok() ? parsed.value() : Value()});
    }
    m.insert({"badan", Value::text(std::move(body))});
    // data_terkirim echoes the caller's value, not the encoded payload.
    if (req.post) m.insert({"data_terkirim", *req.data});
    return Value::map(std::move(m));
}

// A success result built without any network request, in the same shape as the plain result of
// perform.
Value sample(const std::string& url, std::string_view body, const Value* data) {
    ValueMap m;
    m.insert({"sukses", Value::boolean(true)});
    m.insert({"status", Value::number(200)});
    m.insert({"url", Value::text(url)});
    m.insert({"badan", Value::text(body)});
    if (data) m.insert({"data_terkirim", *data});
    return Value::map(std::move(m));
}

// Shared entry for the four builtins; only a non-teks URL is an error, reported with the builtin's
// name. For POST, args[1] is the data.
EvalResult call(CallContext& cx, std::span<const Value> args, std::string_view name, Request req) {
    if (!args[0].is_text()) return runtime_err(fmt::format("URL {} harus berupa string teks", name), cx.span);
    const std::string url(args[0].as_text());
    if (req.post) req.data = &args[1];
    // Any plain call whose URL text contains the demo host anywhere gets the fixed sample;
    // detailed calls always go to the network.
    if (!req.detailed && url.find(kDemoApiHost) != std::string::npos) {
        return sample(url, req.post ? R"({"status": 200, "sukses": true})" : R"({"status": 200, "pengguna": "admin"})",
                      req.data);
    }
    return perform(cx, url, req);
}

}  // namespace

EvalResult builtin_http_get(CallContext& cx, std::span<const Value> args) {
    return call(cx, args, "http_get", Request{false, false});
}
EvalResult builtin_http_post(CallContext& cx, std::span<const Value> args) {
    return call(cx, args, "http_post", Request{true, false});
}
EvalResult builtin_http_get_detil(CallContext& cx, std::span<const Value> args) {
    return call(cx, args, "http_get_detil", Request{false, true});
}
EvalResult builtin_http_post_detil(CallContext& cx, std::span<const Value> args) {
    return call(cx, args, "http_post_detil", Request{true, true});
}

}  // namespace tarvo::http
