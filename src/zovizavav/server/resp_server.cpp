/*
 * Serves Redis clients over RESP: each connection gets a RespSession, whose frame() cuts one
 * request off the front of the received bytes with a fresh RespFramer, and whose serve() then
 * writes the reply to that request. A request is either an inline line split at white space or an
 * array of bulk strings. A partly received array is resumed from the RespProgress the session
 * keeps, which is reset as soon as a request is ready, refused or closed. When a password is set,
 * every command but AUTH is answered NOAUTH until AUTH succeeds. All sessions made by one factory
 * share a counter of open connections, so each session knows whether it is over the cap.
 */
#include "zovizavav/server/resp_server.hpp"

#include <charconv>

#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "zovizavav/server/scram.hpp"
#include "zovizavav/server/server_text.hpp"
#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

namespace {

using Words = std::vector<std::string>;

// RESP reply encoders: "+text", "-text" and ":n", each ended by CRLF; truth encodes a boolean as
// :1 or :0.
std::string simple(std::string_view text) { return fmt::format("+{}\r\n", text); }
std::string error(std::string_view text) { return fmt::format("-{}\r\n", text); }
std::string integer(int64_t n) { return fmt::format(":{}\r\n", n); }
std::string truth(bool b) { return integer(b ? 1 : 0); }

// An unsigned decimal with an optional leading "+".
std::optional<uint64_t> read_unsigned(std::string_view s) {
    // std::from_chars rejects a leading '+', so it is stripped first. "+10" gives 10, while "",
    // "10x" and "-1" give none.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return n;
}

// Unlike read_unsigned, this accepts a leading '-' but no '+'. "-1" gives -1 and "+1" gives none.
std::optional<int64_t> read_signed(std::string_view s) {
    int64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return n;
}

// An engine error's text becomes a RESP error reply; otherwise the reply is the value the engine
// returned.
std::string counted(const CacheEngine& e, const std::string& key, int64_t delta) {
    auto n = e.cache_incr(key, delta);
    return n ? integer(n.value()) : error(n.error());
}

using Handler = std::string (*)(const CacheEngine&, const Words&);

// minimum_words includes the command name, so SET needs 3 words (name, key, value). Extra words
// are passed on and mostly ignored.
struct RespCommand {
    std::string_view name;
    std::string_view alias;  // empty: none
    size_t minimum_words;    // the name counts as one
    Handler run;
};

// Searched in order for a match on name or alias. Each handler may index its words below
// minimum_words, because resp_execute_command checks the count before calling it.
constexpr RespCommand kCommands[] = {
    {"PING", "TES", 1, [](const CacheEngine&, const Words&) { return simple("PONG"); }},
    {"SET", "SIMPAN_KUNCI", 3,
     [](const CacheEngine& e, const Words& w) {
         // The expiry is read only with at least five words and EX (or its alias) in the fourth
         // place, compared ignoring ASCII case. "SET k v EX abc" stores the key with no expiry,
         // because the number fails to parse.
         std::optional<uint64_t> ttl;
         if (w.size() >= 5 && (eq_ignore_ascii_case(w[3], "EX") || eq_ignore_ascii_case(w[3], "KEDALUWARSA")))
             ttl = read_unsigned(w[4]);
         e.cache_set(w[1], w[2], ttl);
         return simple("OK");
     }},
    {"GET", "AMBIL_KUNCI", 2, [](const CacheEngine& e, const Words& w) { return resp_bulk_reply(e.cache_get(w[1])); }},
    {"DEL", "HAPUS_KUNCI", 2, [](const CacheEngine& e, const Words& w) { return truth(e.cache_del(w[1])); }},
    {"EXPIRE", "KEDALUWARSA", 3,
     [](const CacheEngine& e, const Words& w) { return truth(e.cache_expire(w[1], read_unsigned(w[2]).value_or(0))); }},
    {"TTL", "SISA_WAKTU", 2, [](const CacheEngine& e, const Words& w) { return integer(e.cache_ttl(w[1])); }},
    {"INCR", "TAMBAH_SATU", 2, [](const CacheEngine& e, const Words& w) { return counted(e, w[1], 1); }},
    {"DECR", "KURANG_SATU", 2, [](const CacheEngine& e, const Words& w) { return counted(e, w[1], -1); }},
    {"HSET", "", 4, [](const CacheEngine& e, const Words& w) { return truth(e.cache_hset(w[1], w[2], w[3])); }},
    {"HGET", "", 3, [](const CacheEngine& e, const Words& w) { return resp_bulk_reply(e.cache_hget(w[1], w[2])); }},
    {"LPUSH", "", 3,
     [](const CacheEngine& e, const Words& w) { return integer(static_cast<int64_t>(e.cache_lpush(w[1], w[2]))); }},
    {"RPOP", "", 2, [](const CacheEngine& e, const Words& w) { return resp_bulk_reply(e.cache_rpop(w[1])); }},
    {"LRANGE", "", 4,
     [](const CacheEngine& e, const Words& w) {
         // A missing or unparsable bound falls back to start 0 and stop -1.
         return resp_array_reply(
             e.cache_lrange(w[1], read_signed(w[2]).value_or(0), read_signed(w[3]).value_or(-1)));
     }},
    {"SADD", "", 3, [](const CacheEngine& e, const Words& w) { return truth(e.cache_sadd(w[1], w[2])); }},
    {"SMEMBERS", "", 2, [](const CacheEngine& e, const Words& w) { return resp_array_reply(e.cache_smembers(w[1])); }},
    {"PUBLISH", "TERBITKAN", 3,
     [](const CacheEngine& e, const Words& w) { return integer(static_cast<int64_t>(e.cache_publish(w[1], w[2]))); }},
};

// Where a request ends in the bytes received so far.
struct Request {
    // More means wait for further bytes. Refuse carries an error reply, and Close ends the
    // connection. consumed is set only for Ready.
    enum class Kind { More, Ready, Refuse, Close } kind = Kind::More;
    size_t consumed = 0;
    Words words;
    std::string refusal;
    std::string failure;  // Close: why, when the client did not simply leave
};

// How far the request at the front of the input has been read. An array
// whose elements arrive over many reads is read on from where the last read
// stopped, not again from its first line.
struct RespProgress {
    size_t pos = 0;          // where reading goes on
    bool in_array = false;   // the array's header line has been read
    uint64_t remaining = 0;  // its elements still to read
    Words words;             // the arguments read so far
};

// Built anew on each frame() call over the whole unconsumed input. It starts at progress.pos and
// writes progress back after each whole element, so the input must begin at the same byte on every
// call until a request is consumed.
class RespFramer {
public:
    RespFramer(std::string_view input, bool at_eof, RespProgress& progress)
        : in_(input), at_eof_(at_eof), progress_(progress), pos_(progress.pos) {}

    // Reads the array header once, then its elements one by one. An element that has not fully
    // arrived makes the call return More without advancing the saved position, so the next call
    // reads that element's header again.
    Request next() {
        Request r;
        if (!progress_.in_array) {
            auto line = read_line(r);
            if (!line) return r;
            const std::string_view text = trim_white(*line);
            // A first character other than '*' makes this an inline line. A blank line yields no
            // words, and serve() then answers nothing.
            if (text.empty() || text[0] != '*') {
                // Inline: words at white space; an empty line asks nothing.
                if (!utf8_is_valid(text)) return closed("baris perintah bukan UTF-8 yang sah");
                r.words = split_white(text);
                return ready(std::move(r));
            }
            // An unparsable count such as "*abc" or "*-1" becomes 0. That gives an array with no
            // elements, which is ready at once with no words.
            const uint64_t count = read_unsigned(text.substr(1)).value_or(0);
            if (count > kRespMaxArray) return refuse("ERR Protocol error: invalid multibulk length");
            progress_.in_array = true;
            progress_.remaining = count;
            // The position just past the header is saved, so a later call resumes with the first
            // element.
            progress_.pos = pos_;
        }
        while (progress_.remaining > 0) {
            auto element = read_line(r);
            // read_line leaves r as More or Refuse, or as Close when the input ended with nothing
            // left. In that last case the elements read so far are served as the request.
            if (!element) {
                // The client closed at a line boundary: what came is the request.
                if (r.kind == Request::Kind::Close) return ready(std::move(r));
                return r;
            }
            const std::string_view header = trim_white(*element);
            // A line that does not start with '$' still counts as one element but adds no word.
            if (!header.empty() && header[0] == '$') {
                const uint64_t length = read_unsigned(header.substr(1)).value_or(0);
                if (length > kRespMaxBulk) return refuse("ERR Protocol error: invalid bulk length");
                // The payload needs length bytes plus two terminator bytes. With "$3\r\nab" only 2
                // of the 5 have arrived, so the framer waits, or closes if the input has ended.
                if (in_.size() - pos_ < length + 2)
                    return at_eof_ ? closed("masukan berakhir di tengah bulk string") : Request{};
                progress_.words.push_back(utf8_lossy(in_.substr(pos_, length)));
                // The two bytes after the payload are skipped without being examined.
                pos_ += length + 2;
            }
            --progress_.remaining;
            progress_.pos = pos_;
        }
        return ready(std::move(r));
    }

private:
    // The next line without its line feed (at the end of input, what is
    // left); none when it has not all come or nothing is left (`r` then says
    // whether to wait, refuse or close).
    std::optional<std::string_view> read_line(Request& r) {
        // A line is refused once the unread input exceeds kRespMaxLine with no line feed inside
        // that limit. Short of that, the framer waits for more bytes. At end of input, leftover
        // bytes form a final line, and nothing left means Close.
        size_t lf = in_.find('\n', pos_);
        if (lf == std::string_view::npos || lf - pos_ > kRespMaxLine) {
            if (in_.size() - pos_ > kRespMaxLine) {
                r = refuse("ERR Protocol error: too big request line");
                return std::nullopt;
            }
            if (!at_eof_) return std::nullopt;
            if (pos_ == in_.size()) {
                r.kind = Request::Kind::Close;
                return std::nullopt;
            }
            lf = in_.size();
        }
        const std::string_view line = in_.substr(pos_, lf - pos_);
        // When the last line had no line feed, lf equals the input size, and the clamp keeps pos_
        // from passing the end.
        pos_ = std::min(lf + 1, in_.size());
        return line;
    }
    // The request read whole: an inline line's words are in `r` already, an
    // array's in the progress kept.
    Request ready(Request r) {
        r.kind = Request::Kind::Ready;
        r.consumed = pos_;
        if (progress_.in_array) r.words = std::move(progress_.words);
        return r;
    }
    static Request refuse(std::string_view message) {
        Request r;
        r.kind = Request::Kind::Refuse;
        r.refusal = error(message);
        return r;
    }
    static Request closed(std::string failure) {
        Request r;
        r.kind = Request::Kind::Close;
        r.failure = std::move(failure);
        return r;
    }

    std::string_view in_;
    bool at_eof_;
    RespProgress& progress_;
    size_t pos_;
};

// One per connection. Constructing slot_ counts the connection in the shared counter, and a
// session without a password starts out authenticated.
class RespSession final : public net::Session {
public:
    RespSession(CacheEngine engine, const ServerSettings& settings, std::shared_ptr<std::atomic<size_t>> open)
        : engine_(std::move(engine)),
          password_(settings.password),
          slot_(std::move(open), settings.max_connections),
          authenticated_(settings.password.empty()) {}

    net::Framing frame(std::string_view input, bool at_eof) override {
        using K = net::Framing::Kind;
        // An over-cap session is refused on every request, whatever the client sends.
        if (slot_.over_cap()) return framing(K::Refuse, 0, error("ERR max number of clients reached"));
        Request r = RespFramer(input, at_eof, progress_).next();
        // Only More keeps the partial array. Any other outcome starts the next request from a
        // clean state.
        if (r.kind != Request::Kind::More) progress_ = {};
        switch (r.kind) {
            case Request::Kind::More: return {};
            case Request::Kind::Refuse: return framing(K::Refuse, 0, std::move(r.refusal));
            case Request::Kind::Close:
                // A close is printed only when the framer gave a reason (invalid UTF-8 or a
                // cut-off bulk string). A client leaving at a line boundary is silent.
                if (!r.failure.empty()) announce("⚠️ [ZovizAvav Redis Client Error] " + r.failure, stderr);
                return framing(K::Close);
            case Request::Kind::Ready: break;
        }
        // The words are kept for serve(), which runs after frame() has reported Ready.
        words_ = std::move(r.words);
        return framing(K::Ready, r.consumed);
    }

    bool serve(net::Connection& connection) override {
        // An empty request writes nothing but keeps the connection open.
        if (words_.empty()) return true;
        return connection.write(answer());
    }

    std::string timeout_reply() override { return {}; }

private:
    // AUTH is handled here only when a password is set; otherwise it reaches the command table and
    // is answered as an unknown command. AUTH is checked again even after a success, and a later
    // failure does not clear authenticated_. "AUTH pw" and "AUTH default pw" pass; "AUTH bob pw"
    // fails even with the right password.
    std::string answer() {
        const bool auth = !password_.empty() && upper(words_[0]) == "AUTH";
        if (authenticated_ && !auth) return resp_execute_command(engine_, words_);
        if (!auth) return error("NOAUTH Authentication required.");
        if (words_.size() < 2 || words_.size() > 3) return error("ERR wrong number of arguments for 'auth' command");
        const bool user_ok = words_.size() == 2 || words_[1] == "default";
        // The password is compared before the user name is considered, so a wrong user takes the
        // same comparison path as a wrong password.
        if (!constant_time_equal(words_.back(), password_) || !user_ok)
            return error("WRONGPASS invalid username-password pair or user is disabled.");
        authenticated_ = true;
        return simple("OK");
    }

    CacheEngine engine_;
    std::string password_;
    ConnectionSlot slot_;
    bool authenticated_;
    RespProgress progress_;
    Words words_;
};

}  // namespace

// A missing value is encoded as the null bulk "$-1". "abc" becomes "$3\r\nabc\r\n", where the
// length counts bytes.
std::string resp_bulk_reply(const std::optional<std::string>& text) {
    if (!text) return "$-1\r\n";
    return fmt::format("${}\r\n{}\r\n", text->size(), *text);
}

// Every item is encoded as a bulk string, so an empty list gives "*0\r\n".
std::string resp_array_reply(const std::vector<std::string>& items) {
    std::string out = fmt::format("*{}\r\n", items.size());
    for (const std::string& item : items) out += resp_bulk_reply(item);
    return out;
}

// Names and aliases match after upper-casing. The arity error names the command in lower case,
// while the unknown-command error repeats the word as the client sent it.
std::string resp_execute_command(const CacheEngine& engine, const std::vector<std::string>& words) {
    if (words.empty() || words[0].empty()) return error("ERR empty command");
    const std::string name = upper(words[0]);
    for (const RespCommand& c : kCommands) {
        if (name != c.name && (c.alias.empty() || name != c.alias)) continue;
        if (words.size() < c.minimum_words)
            return error(fmt::format("ERR wrong number of arguments for '{}'", utf8_to_lower(c.name)));
        return c.run(engine, words);
    }
    return error(fmt::format("ERR unknown command '{}'", words[0]));
}

// The counter is made once per factory, so every session of one server counts against the same
// total. Each session gets its own copy of the engine and settings.
net::SessionFactory resp_sessions(CacheEngine engine, const ServerSettings& settings) {
    auto open = std::make_shared<std::atomic<size_t>>(0);
    return [engine = std::move(engine), settings, open]() -> std::unique_ptr<net::Session> {
        return std::make_unique<RespSession>(engine, settings, open);
    };
}

Result<std::unique_ptr<net::Server>, std::string> resp_bind(uint16_t port, const ServerSettings& settings) {
    net::ServerLimits limits = server_limits(settings);
    limits.accept_failure = "⚠️ [ZovizAvav Redis Connection Error] ";
    return net::Server::bind(port, limits, settings.bind_address);
}

// The Unit result is reached only if run() returns.
Result<Unit, std::string> db_serve_resp(CacheEngine engine, uint16_t port, const ServerSettings& settings) {
    auto server = resp_bind(port, settings);
    if (!server) return Err(server.release_error());
    announce(fmt::format("🚀 [ZovizAvav] Redis-compatible Cache Server aktif di {}:{} (RESP v2/v3)",
                         settings.bind_address, server.value()->port()));
    server.value()->run(resp_sessions(std::move(engine), settings));
    return Unit{};
}

}  // namespace tarvo::db
