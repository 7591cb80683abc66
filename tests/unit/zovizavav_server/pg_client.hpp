// A raw PostgreSQL-wire client for the server tests: builds frontend
// messages and reads backend messages one by one, over a loopback socket
// with bounded waits.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../net/loopback_client.hpp"
#include "zovizavav/server/pgwire_messages.hpp"

namespace tarvo::db::testing {

struct PgMessage {
    char type;
    std::string body;
};

// Builds a StartupMessage, which has no type byte: a length that counts itself, the protocol code
// (196608 is version 3.0), then each name and value as a NUL-ended string, then one more NUL to
// end the list. For {{"user", "a"}} the body is 4 + 5 + 2 + 1 = 12 bytes, so the length written is
// 16.
inline std::string pg_startup(const std::vector<std::pair<std::string, std::string>>& params,
                              int32_t code = 196608) {
    std::string body;
    pg_put_i32(body, code);
    for (const auto& [k, v] : params) body += k + '\0' + v + '\0';
    body += '\0';
    std::string out;
    // The four added bytes are the length field itself, which the protocol counts in the length.
    pg_put_i32(out, static_cast<int32_t>(body.size() + 4));
    return out + body;
}

inline std::string pg_msg(char type, std::string_view body = {}) {
    std::string out;
    pg_put_message(out, type, body);
    return out;
}

// Appending the NUL as a char keeps every byte of s, including any NUL already inside it.
inline std::string cstr(std::string_view s) { return std::string(s) + '\0'; }

// Parse carries the statement name, the query text, then a 16-bit count of parameter type OIDs; an
// empty list leaves every parameter's type to the server.
inline std::string pg_parse(std::string_view name, std::string_view sql, const std::vector<int32_t>& types = {}) {
    std::string body = cstr(name) + cstr(sql);
    pg_put_i16(body, static_cast<int16_t>(types.size()));
    for (int32_t t : types) pg_put_i32(body, t);
    return pg_msg('P', body);
}

// Values: nullopt is NULL.
inline std::string pg_bind(std::string_view portal, std::string_view statement, const std::vector<int16_t>& formats,
                           const std::vector<std::optional<std::string>>& values,
                           const std::vector<int16_t>& result_formats = {}) {
    std::string body = cstr(portal) + cstr(statement);
    pg_put_i16(body, static_cast<int16_t>(formats.size()));
    for (int16_t f : formats) pg_put_i16(body, f);
    pg_put_i16(body, static_cast<int16_t>(values.size()));
    for (const auto& v : values) {
        // Each value is a 32-bit length and then its bytes; NULL is length -1 with no bytes after
        // it.
        pg_put_i32(body, v ? static_cast<int32_t>(v->size()) : -1);
        if (v) body += *v;
    }
    pg_put_i16(body, static_cast<int16_t>(result_formats.size()));
    for (int16_t f : result_formats) pg_put_i16(body, f);
    return pg_msg('B', body);
}

inline std::string pg_execute(std::string_view portal) {
    std::string body = cstr(portal);
    // A row limit of 0 in Execute asks for every row.
    pg_put_i32(body, 0);
    return pg_msg('E', body);
}

class PgClient {
public:
    explicit PgClient(uint16_t port) : fd_(test::loopback_connect(port, nullptr, 10)) {}
    ~PgClient() { ::close(fd_); }
    // Copying is deleted so that exactly one destructor closes the descriptor.
    PgClient(const PgClient&) = delete;
    PgClient& operator=(const PgClient&) = delete;

    bool send(std::string_view bytes) { return test::send_all(fd_, bytes); }
    std::string raw(size_t n) { return test::read_exactly(fd_, n); }
    // The next backend message; type 0 when the server closed.
    PgMessage next() {
        // The header is the type byte and a four-byte length that counts itself but not the type
        // byte, so the body is length - 4 bytes.
        const std::string head = test::read_exactly(fd_, 5);
        // A short header means the server closed; type 0 is never a real message type, so it
        // serves as the signal.
        if (head.size() < 5) return {0, {}};
        PgReader r{std::string_view(head).substr(1)};
        const int32_t length = r.i32();
        return {head[0], test::read_exactly(fd_, static_cast<size_t>(length - 4))};
    }
    // The types of the messages up to and including ReadyForQuery (or the close).
    std::string types_until_ready(std::vector<PgMessage>* seen = nullptr) {
        std::string types;
        while (true) {
            PgMessage m = next();
            // The trailing '!' lets tests tell a close apart from a normal end, for example "E!"
            // instead of "EZ".
            if (m.type == 0) return types + '!';
            types += m.type;
            if (seen) seen->push_back(m);
            if (m.type == 'Z') return types;
        }
    }
    // True only when nothing more arrives before the close; any unread message makes this false.
    bool closed() { return test::read_until_closed(fd_).empty(); }
    int fd() const { return fd_; }

private:
    int fd_;
};

// The texts of a DataRow's values ("NULL" for a NULL).
inline std::vector<std::string> pg_row(const PgMessage& m) {
    // A DataRow body is a 16-bit value count, then each value as a 32-bit length and its bytes,
    // where a negative length means NULL.
    PgReader r{m.body};
    std::vector<std::string> values;
    const int16_t n = r.i16();
    for (int16_t i = 0; i < n; ++i) {
        const int32_t len = r.i32();
        values.push_back(len < 0 ? "NULL" : std::string(r.bytes(static_cast<size_t>(len))));
    }
    return values;
}

// The ErrorResponse's field of type `field` ('S', 'C', 'M').
inline std::string pg_error_field(const PgMessage& m, char field) {
    // ErrorResponse fields are a one-byte code and a NUL-ended string each, and a zero byte ends
    // the list; an absent field gives an empty string.
    size_t pos = 0;
    while (pos < m.body.size() && m.body[pos] != '\0') {
        const char f = m.body[pos++];
        std::string value = pgwire_read_cstring(m.body, pos);
        if (f == field) return value;
    }
    return {};
}

}  // namespace tarvo::db::testing
