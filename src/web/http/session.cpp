// One HTTP/1.1 connection on the connection core: framing requests (head up
// to its empty line, then a body by Content-Length or chunked), refusing what
// cannot be taken, and answering through the router.
//
// Refusals close the connection: 400 for a body framed both ways or a bad
// length or chunk, 413 for a body over kMaxBodyBytes, 431 for a head over
// kMaxHeadBytes, 408 for a request that does not arrive in time.  A peer that
// closes before its request is complete gets nothing.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "web/http/router.hpp"

namespace tarvo::http {

namespace {

constexpr std::string_view kBadRequest = "Permintaan HTTP tidak valid";
constexpr size_t kMaxCodedBodyBytes = 2 * kMaxBodyBytes;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool has_token(std::string_view list, std::string_view token) {
    size_t i = 0;
    while (i <= list.size()) {
        const size_t comma = std::min(list.find(',', i), list.size());
        if (equals_ignoring_case(trim(list.substr(i, comma - i)), token)) return true;
        i = comma + 1;
    }
    return false;
}

// What the head says about the body and the connection.
struct HeadFacts {
    bool bad = false;
    bool chunked = false;
    std::optional<uint64_t> content_length;
    bool close = false;
    bool keep_alive = false;
    bool expect_continue = false;
};

HeadFacts read_head(std::string_view head) {
    HeadFacts facts;
    bool seen_transfer_encoding = false;
    size_t line_start = head.find('\n');
    while (line_start != std::string_view::npos) {
        ++line_start;
        const size_t line_end = std::min(head.find('\n', line_start), head.size());
        const std::string_view line = head.substr(line_start, line_end - line_start);
        line_start = line_end < head.size() ? line_end : std::string_view::npos;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trim(line.substr(colon + 1));
        if (equals_ignoring_case(name, "content-length")) {
            uint64_t n = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
                (facts.content_length && *facts.content_length != n))
                facts.bad = true;
            facts.content_length = n;
        } else if (equals_ignoring_case(name, "transfer-encoding")) {
            // Only chunked is known; a repeated field or another coding cannot be framed.
            if (seen_transfer_encoding || !equals_ignoring_case(value, "chunked")) facts.bad = true;
            seen_transfer_encoding = true;
            facts.chunked = true;
        } else if (equals_ignoring_case(name, "connection")) {
            facts.close = facts.close || has_token(value, "close");
            facts.keep_alive = facts.keep_alive || has_token(value, "keep-alive");
        } else if (equals_ignoring_case(name, "expect")) {
            facts.expect_continue = equals_ignoring_case(value, "100-continue");
        }
    }
    if (facts.chunked && facts.content_length) facts.bad = true;
    return facts;
}

// The version word of the request line ("HTTP/1.1"), or empty.
std::string_view request_version(std::string_view head) {
    std::string_view line = head.substr(0, std::min(head.find('\n'), head.size()));
    line = trim(line);
    const size_t space = line.rfind(' ');
    return space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
}

enum class ChunkScan { More, Done, Bad, TooLarge };

class HttpSession final : public net::Session {
public:
    explicit HttpSession(std::shared_ptr<const RouterTable> table) : table_(std::move(table)) {}

    net::Framing frame(std::string_view input, bool at_eof) override;
    bool serve(net::Connection& connection) override;
    std::string timeout_reply() override { return http_refusal_bytes(408, "Waktu tunggu permintaan habis"); }
    // A client that asked to close sends no further request (RFC 9112, 9.6).
    bool peer_is_done() const override { return client_closes_; }

private:
    net::Framing refuse(uint16_t status, std::string_view message) {
        net::Framing f;
        f.kind = net::Framing::Kind::Refuse;
        f.reply = http_refusal_bytes(status, message);
        return f;
    }
    static net::Framing closed() {
        net::Framing f;
        f.kind = net::Framing::Kind::Close;
        return f;
    }
    net::Framing more(bool head_complete, std::string interim = {}) {
        net::Framing f;
        f.head_complete = head_complete;
        f.interim = std::move(interim);
        return f;
    }
    ChunkScan scan_chunks(std::string_view input);
    void reset() {
        head_end_ = body_start_ = chunk_at_ = skipped_ = head_scanned_ = 0;
        have_head_ = continue_sent_ = false;
        body_.clear();
    }

    std::shared_ptr<const RouterTable> table_;
    // Framing state of the request being received.
    bool have_head_ = false;
    size_t skipped_ = 0;     // empty lines before the request line
    size_t head_scanned_ = 0;  // no empty line ends the head before this
    size_t head_end_ = 0;    // where the head's last line ends (its line feed)
    size_t body_start_ = 0;  // just past the empty line
    HeadFacts facts_;
    bool continue_sent_ = false;
    size_t chunk_at_ = 0;    // chunked: where the next chunk's size line starts
    std::string body_;       // chunked: the body decoded so far
    // The request to answer.
    std::string head_;
    bool close_after_ = false;
    bool client_closes_ = false;  // the last request said "Connection: close"
};

ChunkScan HttpSession::scan_chunks(std::string_view input) {
    while (true) {
        const size_t lf = input.find('\n', chunk_at_);
        if (lf == std::string_view::npos) return input.size() - chunk_at_ > 4096 ? ChunkScan::Bad : ChunkScan::More;
        std::string_view size_line = input.substr(chunk_at_, lf - chunk_at_);
        size_line = trim(size_line.substr(0, std::min(size_line.find(';'), size_line.size())));
        uint64_t size = 0;
        auto [end, error] = std::from_chars(size_line.data(), size_line.data() + size_line.size(), size, 16);
        if (size_line.empty() || error != std::errc() || end != size_line.data() + size_line.size())
            return ChunkScan::Bad;
        if (size == 0) {
            // The trailer section: lines up to an empty one, all dropped, at
            // most as long as a head.
            const size_t trailers = lf + 1;
            size_t at = trailers;
            while (true) {
                const size_t next = input.find('\n', at);
                if (next == std::string_view::npos || next - trailers > kMaxHeadBytes)
                    return input.size() - trailers > kMaxHeadBytes ? ChunkScan::Bad : ChunkScan::More;
                if (trim(input.substr(at, next - at)).empty()) {
                    chunk_at_ = next + 1;
                    return ChunkScan::Done;
                }
                at = next + 1;
            }
        }
        if (size > kMaxBodyBytes - body_.size()) return ChunkScan::TooLarge;
        const size_t data = lf + 1;
        if (input.size() < data + size + 1) return ChunkScan::More;
        size_t after = data + size;
        if (input[after] == '\r') {
            if (input.size() < after + 2) return ChunkScan::More;
            ++after;
        }
        if (input[after] != '\n') return ChunkScan::Bad;
        body_.append(input.substr(data, size));
        chunk_at_ = after + 1;
    }
}

net::Framing HttpSession::frame(std::string_view input, bool at_eof) {
    if (!have_head_) {
        // Empty lines before a request line are ignored (a client may send
        // one after a body); they count towards the head's cap.
        while (skipped_ < input.size() && (input[skipped_] == '\r' || input[skipped_] == '\n')) ++skipped_;
        // Where the last look stopped: a head that trickles in is scanned once.
        size_t at = std::max(skipped_, head_scanned_);
        while (true) {
            const size_t lf = input.find('\n', at);
            if (lf == std::string_view::npos || lf - skipped_ > kMaxHeadBytes) break;
            size_t next = lf + 1;
            if (next < input.size() && input[next] == '\r') ++next;
            if (next < input.size() && input[next] == '\n') {
                head_end_ = lf;
                body_start_ = next + 1;
                have_head_ = true;
                break;
            }
            at = lf + 1;
        }
        if (!have_head_) {
            // The last two bytes may begin the empty line.
            head_scanned_ = input.size() >= 2 ? input.size() - 2 : 0;
            if (input.size() > kMaxHeadBytes)
                return refuse(431, fmt::format("Kepala permintaan terlalu besar (maksimal {} byte)", kMaxHeadBytes));
            if (at_eof) return closed();
            return more(false);
        }
        if (body_start_ > kMaxHeadBytes + 4)
            return refuse(431, fmt::format("Kepala permintaan terlalu besar (maksimal {} byte)", kMaxHeadBytes));
        std::string_view head = input.substr(skipped_, head_end_ - skipped_);
        if (!head.empty() && head.back() == '\r') head.remove_suffix(1);
        facts_ = read_head(head);
        if (facts_.bad) return refuse(400, kBadRequest);
        if (facts_.content_length && *facts_.content_length > kMaxBodyBytes)
            return refuse(413, fmt::format("Badan permintaan terlalu besar (maksimal {} byte)", kMaxBodyBytes));
        head_ = std::string(head);
        chunk_at_ = body_start_;
    }

    size_t consumed = 0;
    if (facts_.chunked) {
        // Chunk lines and trailers are overhead that the body's cap does not
        // count; the coded body as a whole has a cap of its own.
        if (input.size() - body_start_ > kMaxCodedBodyBytes)
            return refuse(413, fmt::format("Badan permintaan terlalu besar (maksimal {} byte)", kMaxBodyBytes));
        switch (scan_chunks(input)) {
            case ChunkScan::Bad: return refuse(400, kBadRequest);
            case ChunkScan::TooLarge:
                return refuse(413, fmt::format("Badan permintaan terlalu besar (maksimal {} byte)", kMaxBodyBytes));
            case ChunkScan::More: break;
            case ChunkScan::Done: consumed = chunk_at_; break;
        }
    } else {
        const uint64_t length = facts_.content_length.value_or(0);
        if (input.size() - body_start_ >= length) {
            body_ = std::string(input.substr(body_start_, length));
            consumed = body_start_ + length;
        }
    }
    if (consumed == 0) {
        if (at_eof) return closed();
        std::string interim;
        if (facts_.expect_continue && !continue_sent_) {
            continue_sent_ = true;
            interim = "HTTP/1.1 100 Continue\r\n\r\n";
        }
        return more(true, std::move(interim));
    }

    const std::string_view version = request_version(head_);
    client_closes_ = facts_.close;
    close_after_ = facts_.close || (version == "HTTP/1.0" ? !facts_.keep_alive : version != "HTTP/1.1");
    net::Framing f;
    f.kind = net::Framing::Kind::Ready;
    f.consumed = consumed;
    return f;
}

bool HttpSession::serve(net::Connection& connection) {
    HttpRequest request = http_request_from_parts(utf8_lossy(head_), utf8_lossy(body_));
    const bool close = close_after_;
    reset();
    head_.clear();
    const bool head_only = request.method == "HEAD";
    HttpResponse response = router_answer(*table_, request, connection.peer_address());
    return http_write(connection, std::move(response), WriteMode{close, head_only}) && !close;
}

}  // namespace

std::unique_ptr<net::Session> http_session(std::shared_ptr<const RouterTable> table) {
    return std::make_unique<HttpSession>(std::move(table));
}

}  // namespace tarvo::http
