// The plain HTTP/1.1 client (see pure_http.hpp): taking the URL apart,
// connecting with a time-out, writing the request and reading one bounded
// response through an 8 KiB read buffer.
#include "web/pure_http/pure_http.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "stdlib/json_pure.hpp"
#include "stdlib/networking/decimal_text.hpp"

namespace tarvo {

namespace {

// The one error text for every size bound: a status or header line that is too long, too many
// header lines, or an announced body above kPureHttpMaxBody.
constexpr std::string_view kTooLarge = "Respons HTTP melebihi batas ukuran";

// Compares byte by byte and folds only A to Z to lower case, so "Content-Length" matches
// "content-length" but non-ASCII bytes must be identical; texts of different lengths never match.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Owns a socket descriptor.
class Socket {
public:
    // Takes ownership of fd; a negative value is accepted and means the destructor closes nothing.
    explicit Socket(int fd) : fd_(fd) {}
    // Copying is deleted so that exactly one object closes the descriptor.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads through one 8 KiB buffer, so that the body continues where the
// header lines stopped.
class ResponseReader {
public:
    // The reader does not own fd; it starts with pos_ == len_ == 0, so the first read of any kind
    // triggers a recv.
    explicit ResponseReader(int fd) : fd_(fd) {}

    // The next line with its line feed, or what is left before the end of
    // the stream (empty at the end).
    Result<std::string, std::string> read_line() {
        std::string line;
        for (;;) {
            // When every buffered byte is consumed, the buffer is refilled; a zero-byte fill means
            // the peer closed, and whatever was gathered so far is returned, which is empty only
            // at the very end of the stream.
            if (pos_ == len_) {
                if (Result<size_t, std::string> n = fill(); n.is_err()) return Err(n.release_error());
                else if (n.value() == 0) return line;
            }
            const char* start = buf_ + pos_;
            const void* nl = std::memchr(start, '\n', len_ - pos_);
            // take includes the line feed when one is found, otherwise all remaining buffered
            // bytes, after which the loop refills. Example: a buffer holding "HTTP/1.1 200
            // OK\r\nX" with pos_ 0 gives take 17, and "X" is left for the next call.
            const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) + 1 : len_ - pos_;
            // Checked before appending, so a line may reach exactly kPureHttpMaxLine bytes
            // including its line feed but never one byte more.
            if (line.size() + take > kPureHttpMaxLine) return Err(std::string(kTooLarge));
            line.append(start, take);
            pos_ += take;
            if (nl) return line;
        }
    }

    // Exactly `n` bytes (n at most kPureHttpMaxBody).
    Result<std::string, std::string> read_exact(uint64_t n) {
        std::string out;
        // Reserving n is bounded because pure_http_read_response rejects any n above
        // kPureHttpMaxBody before calling.
        out.reserve(n);
        while (out.size() < n) {
            if (pos_ == len_) {
                if (Result<size_t, std::string> got = fill(); got.is_err()) return Err(got.release_error());
                else if (got.value() == 0) return Err(std::string("Koneksi terputus sebelum badan respons lengkap"));
            }
            // Takes the smaller of what is still needed and what is buffered; bytes beyond n stay
            // in the buffer unread.
            const size_t take = std::min<uint64_t>(n - out.size(), len_ - pos_);
            out.append(buf_ + pos_, take);
            pos_ += take;
        }
        return out;
    }

private:
    // Overwrites the whole buffer, so it must only be called once pos_ == len_; a recv interrupted
    // by a signal is retried, and once SO_RCVTIMEO is set an expired wait comes back as an errno
    // error text.
    Result<size_t, std::string> fill() {
        for (;;) {
            const ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
            if (n >= 0) {
                pos_ = 0;
                len_ = static_cast<size_t>(n);
                return len_;
            }
            if (errno != EINTR) return Err(os_error_text(errno));
        }
    }

    int fd_;
    // One buffer serves both header and body reads, so body bytes that arrived in the same recv as
    // the last header line are not lost.
    char buf_[8192];
    // pos_ is the next unread byte and len_ the count of valid bytes in buf_; pos_ never exceeds
    // len_.
    size_t pos_ = 0;
    size_t len_ = 0;
};

// A line read as the status line or a header line must be UTF-8.
Result<std::string, std::string> read_text_line(ResponseReader& reader) {
    std::string line = TRY(reader.read_line());
    // Runs after the size bound, so an oversized line fails with kTooLarge before this check; body
    // bytes are never checked for UTF-8.
    if (!utf8_is_valid(line)) return Err(std::string("Respons HTTP bukan teks UTF-8 yang valid"));
    return line;
}

struct Target {
    std::string host;
    uint16_t port = 80;
    std::string path;
};

Result<Target, std::string> parse_url(std::string_view url) {
    // A URL without a scheme is read directly as host, optional port and optional path.
    if (url.starts_with("http://")) url.remove_prefix(7);
    else if (url.starts_with("https://"))
        return Err(std::string(
            "Protokol HTTPS memerlukan modul TLS pasca-kuantum (gunakan http:// untuk direct raw TCP)"));
    Target t;
    const size_t slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    t.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    const size_t colon = authority.find(':');
    t.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
        const std::optional<uint64_t> port = parse_unsigned_decimal(authority.substr(colon + 1), 65535);
        if (!port) return Err(std::string("Port tidak valid"));
        // The cast cannot truncate, because the parse above rejects values over 65535.
        t.port = static_cast<uint16_t>(*port);
    }
    return t;
}

// Connects to the first address of `host`:`port` within `timeout`, and sets
// the time-out on every later read and write.
Result<int, std::string> connect_to(const Target& t, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    // AF_UNSPEC lets the resolver return IPv4 or IPv6 addresses; only the first one is tried.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(t.port);
    if (const int rc = ::getaddrinfo(t.host.c_str(), port.c_str(), &hints, &found); rc != 0)
        return Err(std::string(rc == EAI_SYSTEM ? os_error_text(errno) : gai_strerror(rc)));
    if (!found) return Err(std::string("Alamat host tidak valid"));
    // first.ai_addr still points into the resolver's list, so it is only used before freeaddrinfo
    // below.
    const addrinfo first = *found;
    // Non-blocking, so connect returns EINPROGRESS at once and poll can bound the wait by timeout;
    // SOCK_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::socket(first.ai_family, first.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, first.ai_protocol);
    // err holds the first failure from socket, connect, poll or SO_ERROR; 0 means the connection
    // is up.
    int err = fd < 0 ? errno : 0;
    if (fd >= 0 && ::connect(fd, first.ai_addr, first.ai_addrlen) != 0) {
        err = errno;
        if (err == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // poll takes milliseconds, matching timeout; the socket becoming writable means the
            // connect finished, either successfully or with an error.
            const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
            socklen_t len = sizeof err;
            if (ready == 0) err = ETIMEDOUT;
            else if (ready < 0) err = errno;
            else ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        }
    }
    ::freeaddrinfo(found);
    if (err != 0) {
        if (fd >= 0) ::close(fd);
        return Err(fmt::format("Gagal menghubungkan ke {}:{}: {}", t.host, t.port, os_error_text(err)));
    }
    // Splits the time-out into seconds and microseconds. Example: 2500 ms gives 2 s and 500000 µs.
    const timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    // Back to blocking mode, so send and recv wait, each bounded by the same time-out through
    // SO_SNDTIMEO and SO_RCVTIMEO.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
        err = errno;
        ::close(fd);
        return Err(os_error_text(err));
    }
    return fd;
}

Result<Unit, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a closed peer return EPIPE instead of raising SIGPIPE; a partial send
        // is resumed from the first unsent byte.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err("Gagal mengirim payload HTTP: " + os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return Unit{};
}

}  // namespace

std::string PureHttpRequest::to_bytes(std::string_view host) const {
    std::string out = fmt::format("{} {} {}\r\nHost: {}\r\n", method, path, version, host);
    for (const auto& [name, value] : headers) {
        // A caller header named host in any case is skipped, so the request carries exactly one
        // Host line, the one taken from the URL.
        if (equals_ignoring_ascii_case(name, "host")) continue;
        out += fmt::format("{}: {}\r\n", name, value);
    }
    out += "\r\n";
    out += body;
    return out;
}

PureHttpRequest pure_http_request_new(std::string_view method, std::string_view path) {
    PureHttpRequest r;
    // Example: "post" becomes "POST".
    r.method = utf8_to_upper(method);
    r.path = std::string(path);
    r.version = "HTTP/1.1";
    // The map is empty here, so both defaults always go in; pure_http_request_with_header can
    // later replace them through insert_or_assign.
    r.headers.emplace("User-Agent", "Tarvo-Raverazad-HTTP/0.1.0");
    r.headers.emplace("Accept", "*/*");
    return r;
}

PureHttpRequest pure_http_request_with_header(PureHttpRequest request, std::string_view name, std::string_view value) {
    // Names are compared exactly, so "content-type" would sit beside an existing "Content-Type"
    // instead of replacing it.
    request.headers.insert_or_assign(std::string(name), std::string(value));
    return request;
}

PureHttpRequest pure_http_request_with_body(PureHttpRequest request, std::string body) {
    // Replaces only an earlier header spelled exactly "Content-Length".
    request.headers.insert_or_assign("Content-Length", std::to_string(body.size()));
    request.body = std::move(body);
    return request;
}

Result<PureHttpResponse, std::string> pure_http_read_response(int fd) {
    ResponseReader reader(fd);
    const std::string status_line = TRY(read_text_line(reader));
    // An empty line means the stream ended before any byte arrived.
    if (status_line.empty()) return Err(std::string("Koneksi terputus saat membaca respons"));

    // At most three parts split at single spaces; the reason keeps its spaces.
    const std::string_view line = trim_pure_white_space(status_line);
    // Example: "HTTP/1.1 404 Not Found" gives code "404" and reason "Not Found"; "HTTP/1.1 204"
    // gives code "204" and reason "OK".
    const size_t first = line.find(' ');
    if (first == std::string_view::npos) return Err(fmt::format("Header respons HTTP tidak valid: '{}'", line));
    const size_t second = line.find(' ', first + 1);
    const std::string_view code = line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                          : second - first - 1);
    const std::optional<uint64_t> status = parse_unsigned_decimal(code, 65535);
    if (!status) return Err(std::string("Kode status bukan integer"));
    PureHttpResponse response;
    response.status = static_cast<uint16_t>(*status);
    response.reason = second == std::string_view::npos ? "OK" : std::string(line.substr(second + 1));

    uint64_t body_length = 0;
    for (size_t count = 0;; ++count) {
        const std::string header_line = TRY(read_text_line(reader));
        // The blank line ends the headers, with or without a carriage return; the end of the
        // stream also ends them, and read_exact then fails if Content-Length announced any bytes.
        if (header_line.empty() || header_line == "\n" || header_line == "\r\n") break;
        // Tested after the terminator check, so exactly kPureHttpMaxHeaderLines header lines are
        // accepted and one more fails.
        if (count == kPureHttpMaxHeaderLines) return Err(std::string(kTooLarge));
        const size_t colon = header_line.find(':');
        // A line without a colon is skipped but still counts toward the limit.
        if (colon == std::string::npos) continue;
        std::string name(trim_pure_white_space(std::string_view(header_line).substr(0, colon)));
        const std::string_view value = trim_pure_white_space(std::string_view(header_line).substr(colon + 1));
        if (equals_ignoring_ascii_case(name, "content-length"))
            body_length = parse_unsigned_decimal(value, UINT64_MAX).value_or(0);
        response.headers.insert_or_assign(std::move(name), std::string(value));
    }
    // Checked before read_exact, so no buffer is ever reserved from an oversized announcement.
    if (body_length > kPureHttpMaxBody) return Err(std::string(kTooLarge));
    response.body = TRY(reader.read_exact(body_length));
    return response;
}

Result<PureHttpResponse, std::string> pure_http_request(std::chrono::milliseconds timeout, std::string_view method,
                                                        std::string_view url, std::string_view body,
                                                        std::optional<std::string_view> content_type) {
    const Target target = TRY(parse_url(url));
    // Socket closes the descriptor on every return path, including a failed write or read.
    const Socket socket(TRY(connect_to(target, timeout)));
    PureHttpRequest request = pure_http_request_new(method, target.path);
    if (content_type) request = pure_http_request_with_header(std::move(request), "Content-Type", *content_type);
    // An empty body sends no Content-Length header at all.
    if (!body.empty()) request = pure_http_request_with_body(std::move(request), std::string(body));
    TRY(write_all(socket.fd(), request.to_bytes(target.host)));
    return pure_http_read_response(socket.fd());
}

}  // namespace tarvo
