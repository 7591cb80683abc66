/*
 * Runs one PostgreSQL-wire connection as a net::Session and starts the server that makes one
 * session per client. frame cuts the input into a whole startup packet or typed message and keeps
 * its type and body. serve then hands it to handle, which dispatches by phase: startup (refusing
 * encryption, reading startup parameters), SCRAM-SHA-256 authentication when a password is set,
 * and then the simple and extended query messages. Named statements and portals live per session,
 * and Bind substitutes parameters into the text, so Describe and Execute run plain SQL. An
 * extended-protocol error discards messages until Sync.
 */
#include "zovizavav/server/pgwire_session.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "zovizavav/server/pgwire_messages.hpp"
#include "zovizavav/server/pgwire_query.hpp"
#include "zovizavav/server/scram.hpp"
#include "zovizavav/server/server_text.hpp"

namespace tarvo::db {

namespace {

// Codes a startup packet carries in place of a protocol version.
constexpr int32_t kCancelRequest = 80877102;
constexpr int32_t kSslRequest = 80877103;
constexpr int32_t kGssEncRequest = 80877104;
// Sent as the second half of BackendKeyData; it is the same for every connection.
constexpr int32_t kCancelKey = 0x5A0E17A5;
// Authentication request codes passed to pgwire_send_auth.
constexpr int32_t kAuthOk = 0;
constexpr int32_t kAuthSasl = 10;
constexpr int32_t kAuthSaslContinue = 11;
constexpr int32_t kAuthSaslFinal = 12;
constexpr std::string_view kMechanism = "SCRAM-SHA-256";

// The SQL of an error that ends the connection: severity FATAL.
void send_fatal(std::string& out, std::string_view code, std::string_view message) {
    pgwire_send_error_fields(out, "FATAL", code, message);
}

// A Parse result: its text with placeholders, and the OIDs it declared, which may be fewer than
// its placeholders.
struct PgStatement {
    std::string text;
    std::vector<int32_t> types;
};

// The text stays empty when Bind names an unknown statement.
struct PgPortal {
    std::string text;  // placeholders substituted at Bind
    std::vector<int16_t> result_formats;
};

class PgSession final : public net::Session {
public:
    // parameters_ starts with the login defaults; startup-packet entries overwrite or add to them,
    // and SET changes them later. slot_ gets the counter shared by every session of one factory,
    // together with the connection cap.
    PgSession(std::shared_ptr<Database> db, const ServerSettings& settings,
              std::shared_ptr<std::atomic<size_t>> open)
        : db_(std::move(db)), password_(settings.password), slot_(std::move(open), settings.max_connections) {
        parameters_ = {{"client_encoding", "UTF8"},  {"server_version", "15.0 (ZovizAvav 1.0)"},
                       {"server_encoding", "UTF8"},  {"standard_conforming_strings", "on"},
                       {"TimeZone", "UTC"},          {"integer_datetimes", "on"},
                       {"search_path", "public"}};
    }

    // A startup packet has a 4-byte length and no type byte; later messages have a type byte and
    // then a length that counts itself but not the type. A Query of length 13 therefore takes 14
    // bytes: total = 5 - 4 + 13. The length is read at offset head - 4.
    net::Framing frame(std::string_view input, bool at_eof) override {
        using K = net::Framing::Kind;
        // This check runs on every call, so a session over the cap is refused with FATAL 53300
        // before any byte is parsed.
        if (slot_.over_cap()) {
            std::string reply;
            send_fatal(reply, "53300", "maaf, sudah terlalu banyak klien");
            return framing(K::Refuse, 0, std::move(reply));
        }
        const bool startup = phase_ == Phase::Startup || phase_ == Phase::SslFollowUp;
        const size_t head = startup ? 4 : 5;
        if (input.size() < head) return incomplete(input, at_eof);
        const auto length = static_cast<int32_t>(pg_big_endian(input.substr(head - 4, 4)));
        // A startup packet must hold at least the length and the version code; after an encryption
        // refusal, 4 suffices.
        const int32_t minimum = phase_ == Phase::Startup ? 8 : 4;
        if (length < minimum) return framing(K::Close);
        const size_t cap = startup ? kPgMaxStartup : kPgMaxMessage + 4;
        if (static_cast<size_t>(length) > cap) {
            std::string reply;
            send_fatal(reply, "08P01", startup ? "paket startup terlalu besar" : "pesan terlalu besar");
            return framing(K::Refuse, 0, std::move(reply));
        }
        const size_t total = head - 4 + static_cast<size_t>(length);
        if (input.size() < total) return incomplete(input, at_eof);
        // type_ is NUL for a startup packet, and body_ excludes the header, so a startup body
        // begins with its version or request code.
        type_ = startup ? '\0' : input[0];
        body_.assign(input.substr(head, total - head));
        return framing(K::Ready, total);
    }

    bool serve(net::Connection& connection) override {
        std::string out;
        const bool keep = handle(out);
        // When handle returns false, the session ends after its reply is written; a failed write
        // ends it at once.
        if (!out.empty() && !connection.write(out)) return false;
        return keep;
    }

    std::string timeout_reply() override {
        std::string reply;
        send_fatal(reply, "08P01", "batas waktu pesan terlampaui");
        return reply;
    }

private:
    enum class Phase { Startup, SslFollowUp, Auth, Ready };

    // The client closed: quietly between messages, otherwise reported.
    net::Framing incomplete(std::string_view input, bool at_eof) const {
        if (!at_eof) return {};
        // Leftover bytes, or EOF during startup even with no bytes, count as a cut-off message;
        // empty input after startup is a normal hang-up.
        if (!input.empty() || phase_ == Phase::Startup || phase_ == Phase::SslFollowUp)
            announce("⚠️ [ZovizAvav Client Error] koneksi terputus sebelum pesan lengkap diterima", stderr);
        return framing(net::Framing::Kind::Close);
    }

    bool handle(std::string& out) {
        switch (phase_) {
            case Phase::Startup:
            case Phase::SslFollowUp: return startup(out);
            case Phase::Auth: return authenticate(out);
            case Phase::Ready: return message(out);
        }
        return false;
    }

    // In the Startup phase, a CancelRequest closes the connection without a reply. A 4-byte SSL or
    // GSS request gets 'N', and the next packet is read as startup again. Otherwise the version
    // code is skipped, and name/value pairs are read until an empty name, which ends the list.
    bool startup(std::string& out) {
        PgReader r{body_};
        const int32_t code = r.i32();
        if (phase_ == Phase::Startup && code == kCancelRequest) return false;
        // A client refused one encryption may ask for the other next.
        if ((code == kSslRequest || code == kGssEncRequest) && body_.size() == 4) {
            out += 'N';
            phase_ = Phase::SslFollowUp;
            return true;
        }
        while (r.remaining() > 0) {
            const size_t nul = body_.find('\0', r.pos);
            if (nul == std::string::npos || nul == r.pos) break;
            std::string name = r.cstring();
            parameters_.insert_or_assign(std::move(name), r.cstring());
        }
        // With no password configured, the login completes at once. Otherwise the mechanism name
        // is followed by two NULs: its own terminator and the empty name that ends the list.
        if (password_.empty()) return welcome(out);
        std::string mechanisms(kMechanism);
        mechanisms += std::string(2, '\0');
        pgwire_send_auth(out, kAuthSasl, mechanisms);
        phase_ = Phase::Auth;
        return true;
    }

    std::string user() const {
        auto it = parameters_.find("user");
        // Used when the startup packet named no user.
        return it != parameters_.end() ? it->second : "tarvo";
    }

    bool refuse_login(std::string& out) {
        send_fatal(out, "28P01", fmt::format("autentikasi kata sandi gagal untuk pengguna \"{}\"", user()));
        return false;
    }

    // Two 'p' messages come in order. The first is SASLInitialResponse: mechanism, Int32 length
    // (-1 meaning no data) and client-first data; it creates scram_ and is answered with
    // server-first. The next message is the client-final message as a whole body. Whether scram_
    // is set is what tells the two apart. Every failure ends the connection with 28P01.
    bool authenticate(std::string& out) {
        if (type_ != 'p') {
            send_fatal(out, "08P01", "pesan autentikasi SASL diharapkan");
            return false;
        }
        PgReader r{body_};
        if (!scram_) {
            if (r.cstring() != kMechanism) return refuse_login(out);
            const int32_t length = r.i32();
            scram_.emplace(password_);
            auto server_first = scram_->first(length < 0 ? std::string_view() : r.bytes(static_cast<size_t>(length)));
            if (!server_first) return refuse_login(out);
            pgwire_send_auth(out, kAuthSaslContinue, *server_first);
            return true;
        }
        auto server_final = scram_->final(body_);
        scram_.reset();
        if (!server_final) return refuse_login(out);
        pgwire_send_auth(out, kAuthSaslFinal, *server_final);
        return welcome(out);
    }

    // After AuthenticationOk come BackendKeyData ('K', process id and fixed key) and then
    // ParameterStatus entries. Only session_authorization and application_name come from
    // parameters_; the rest are constants. Sending ReadyForQuery and moving to Ready complete the
    // login.
    bool welcome(std::string& out) {
        pgwire_send_auth(out, kAuthOk);
        std::string key;
        pg_put_i32(key, static_cast<int32_t>(::getpid()));
        pg_put_i32(key, kCancelKey);
        pg_put_message(out, 'K', key);
        pgwire_send_parameter_status(out, "server_version", "15.0 (ZovizAvav 1.0)");
        pgwire_send_parameter_status(out, "server_encoding", "UTF8");
        pgwire_send_parameter_status(out, "client_encoding", "UTF8");
        pgwire_send_parameter_status(out, "is_superuser", "on");
        pgwire_send_parameter_status(out, "session_authorization", user());
        pgwire_send_parameter_status(out, "standard_conforming_strings", "on");
        pgwire_send_parameter_status(out, "TimeZone", "UTC");
        pgwire_send_parameter_status(out, "integer_datetimes", "on");
        if (auto it = parameters_.find("application_name"); it != parameters_.end())
            pgwire_send_parameter_status(out, "application_name", it->second);
        pgwire_send_ready(out);
        phase_ = Phase::Ready;
        return true;
    }

    bool message(std::string& out) {
        // A pending portal Describe is answered on its own first, unless this is the Execute of
        // that same portal, which answers it from its own run.
        if (pending_describe_ && !(type_ == 'E' && PgReader{body_}.cstring() == *pending_describe_))
            answer_describe_alone(out);
        // While discarding, every message except Sync and Terminate is dropped without reply; Sync
        // clears the flag and sends ReadyForQuery.
        if (discarding_ && type_ != 'S' && type_ != 'X') return true;
        switch (type_) {
            case 'Q': query(out); break;
            case 'P': parse(out); break;
            case 'B': bind(out); break;
            case 'D': describe(out); break;
            case 'E': execute(out); break;
            case 'C': close(out); break;
            case 'S':
                discarding_ = false;
                pgwire_send_ready(out);
                break;
            case 'H': break;
            case 'X': return false;
            // Flush sends nothing extra, and an unknown type gets only ReadyForQuery.
            default: pgwire_send_ready(out); break;
        }
        return true;
    }

    // An error in the extended protocol: what follows up to Sync is skipped.
    void fail(std::string& out, std::string_view message) {
        pgwire_send_error(out, message);
        discarding_ = true;
    }

    void query(std::string& out) {
        std::string text = utf8_lossy(body_);
        const size_t first = text.find_first_not_of('\0');
        // NULs are cut only at the ends, so `SELECT 1` followed by its terminator NUL becomes
        // `SELECT 1`, and a body of only NULs becomes empty.
        text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of('\0') - first + 1);
        const std::string_view trimmed = trim_white(text);
        // An empty or lone-semicolon text gets ReadyForQuery alone; results use format {0}, which
        // is text.
        if (!trimmed.empty() && trimmed != ";") pgwire_handle_query(out, *db_, text, {0}, parameters_);
        pgwire_send_ready(out);
    }

    void parse(std::string& out) {
        PgReader r{body_};
        std::string name = r.cstring();
        PgStatement s;
        s.text = r.cstring();
        const int16_t count = r.i16();
        // OIDs are read only while 4 bytes remain, so a short body keeps the OIDs it holds.
        for (int16_t i = 0; i < count && r.remaining() >= 4; ++i) s.types.push_back(r.i32());
        // A statement of the same name, including the unnamed (empty) one, is replaced. The text
        // is not checked here, and ParseComplete is sent at once.
        statements_.insert_or_assign(std::move(name), std::move(s));
        pg_put_message(out, '1', "");
    }

    // An Int16 count followed by that many Int16 codes, stopping when the body runs short; a
    // negative count reads none.
    static std::vector<int16_t> read_codes(PgReader& r) {
        std::vector<int16_t> codes;
        const int16_t count = r.i16();
        for (int16_t i = 0; i < count && r.remaining() >= 2; ++i) codes.push_back(r.i16());
        return codes;
    }

    void bind(std::string& out) {
        PgReader r{body_};
        std::string portal_name = r.cstring();
        const std::string statement_name = r.cstring();
        const std::vector<int16_t> formats = read_codes(r);
        std::vector<PgParameter> values;
        const int16_t count = r.i16();
        for (int16_t i = 0; i < count && r.remaining() >= 4; ++i) {
            const int32_t length = r.i32();
            // A length of -1 is NULL. Any other negative length, or one past the body's end, adds
            // no entry.
            if (length == -1) values.push_back({true, {}});
            else if (length >= 0 && static_cast<size_t>(length) <= r.remaining())
                values.push_back({false, std::string(r.bytes(static_cast<size_t>(length)))});
        }
        PgPortal p;
        p.result_formats = read_codes(r);
        if (auto it = statements_.find(statement_name); it != statements_.end()) {
            const PgStatement& s = it->second;
            // Types left unspecified are inferred from the text before substitution, so a value
            // compared with a numeric column can go in as a numeric literal. With an unknown
            // statement, the portal is still stored with empty text.
            p.text = pgwire_substitute(s.text, values, formats,
                                       pgwire_infer_types(*db_->engine, s.text, s.types, values.size()));
        }
        portals_.insert_or_assign(std::move(portal_name), std::move(p));
        pg_put_message(out, '2', "");
    }

    static bool describes_rows(std::string_view text) {
        const std::string key = upper(trim_white(text));
        // Only texts starting with SELECT, PILIH or SHOW are run to learn their columns; any other
        // text gets NoData without being run.
        return key.starts_with("SELECT") || key.starts_with("PILIH") || key.starts_with("SHOW");
    }

    // The columns of a query that reads, from one run of it; NoData otherwise.
    void describe_by_running(std::string& out, const std::string& text, const std::vector<int16_t>& formats) {
        if (describes_rows(text)) {
            // The query really runs here; for a statement Describe, every placeholder is NULL.
            const PgAnswer a = pgwire_answer_query(*db_, text, parameters_);
            if (a.result.kind == QueryResult::Kind::Rows)
                return pgwire_send_row_description(out, a.result.columns, formats);
        }
        pg_put_message(out, 'n', "");
    }

    void answer_describe_alone(std::string& out) {
        const std::string name = std::move(*pending_describe_);
        // Clearing the name first means the portal is described only once; a portal closed in the
        // meantime gets no reply.
        pending_describe_.reset();
        if (auto it = portals_.find(name); it != portals_.end())
            describe_by_running(out, it->second.text, it->second.result_formats);
    }

    // The body is a kind byte, 'S' or 'P', followed by a name, and any other kind byte sends
    // nothing. For a statement, ParameterDescription lists only the declared OIDs, not those
    // inferred at Bind, and the columns come from a run with all placeholders NULL.
    void describe(std::string& out) {
        if (body_.empty()) return;
        size_t cursor = 1;
        const std::string name = pgwire_read_cstring(body_, cursor);
        if (body_[0] == 'S') {
            auto it = statements_.find(name);
            if (it == statements_.end()) return fail(out, "Prepared statement tidak ditemukan");
            std::string types;
            pg_put_i16(types, static_cast<int16_t>(it->second.types.size()));
            for (int32_t oid : it->second.types) pg_put_i32(types, oid);
            pg_put_message(out, 't', types);
            describe_by_running(out, pgwire_substitute(it->second.text, {}, {}, {}, true), {0});
        } else if (body_[0] == 'P') {
            if (!portals_.contains(name)) return fail(out, "Portal tidak ditemukan");
            // Answered together with the Execute that normally follows, from
            // the same run; anything else first answers it on its own.
            pending_describe_ = name;
        }
    }

    void execute(std::string& out) {
        const std::string name = PgReader{body_}.cstring();
        auto it = portals_.find(name);
        // An unknown portal starts discarding until Sync.
        if (it == portals_.end()) return fail(out, fmt::format("Portal '{}' tidak ditemukan", name));
        const PgAnswer a = pgwire_answer_query(*db_, it->second.text, parameters_);
        // By now message() has already answered any pending Describe of another portal, so this
        // one is for this portal. Rows give RowDescription and a command gives NoData. An error
        // gives nothing here, because its ErrorResponse follows.
        if (pending_describe_) {
            pending_describe_.reset();
            if (a.result.kind == QueryResult::Kind::Rows)
                pgwire_send_row_description(out, a.result.columns, it->second.result_formats);
            else if (a.result.kind == QueryResult::Kind::Message)
                pg_put_message(out, 'n', "");
        }
        // Rows and CommandComplete follow without a second description.
        pgwire_send_answer(out, a, it->second.result_formats, false);
        if (a.result.is_error()) discarding_ = true;
    }

    void close(std::string& out) {
        if (body_.empty()) return;
        size_t cursor = 1;
        const std::string name = pgwire_read_cstring(body_, cursor);
        // Closing an unknown name is not an error: CloseComplete is sent either way.
        if (body_[0] == 'S') statements_.erase(name);
        else if (body_[0] == 'P') portals_.erase(name);
        pg_put_message(out, '3', "");
    }

    std::shared_ptr<Database> db_;
    std::string password_;
    ConnectionSlot slot_;
    Phase phase_ = Phase::Startup;
    // The message type that frame saves for handle; NUL during startup.
    char type_ = 0;
    std::string body_;
    PgParameters parameters_;
    // Set only between the two SASL messages.
    std::optional<ScramExchange> scram_;
    std::map<std::string, PgStatement, std::less<>> statements_;
    std::map<std::string, PgPortal, std::less<>> portals_;
    // The portal whose Describe waits to be answered with, or before, the next message.
    std::optional<std::string> pending_describe_;
    // Set by an extended-protocol error and cleared by Sync.
    bool discarding_ = false;
};

}  // namespace

net::SessionFactory pgwire_sessions(std::shared_ptr<Database> db, const ServerSettings& settings) {
    // One counter is shared by every session this factory makes, so the cap counts connections
    // across all clients.
    auto open = std::make_shared<std::atomic<size_t>>(0);
    return [db = std::move(db), settings, open]() -> std::unique_ptr<net::Session> {
        return std::make_unique<PgSession>(db, settings, open);
    };
}

Result<std::unique_ptr<net::Server>, std::string> pgwire_bind(uint16_t port, const ServerSettings& settings) {
    net::ServerLimits limits = server_limits(settings);
    // The limits come from settings; only accept_failure is overridden.
    limits.accept_failure = "⚠️ [ZovizAvav Connection Error] ";
    return net::Server::bind(port, limits, settings.bind_address);
}

Result<Unit, std::string> db_serve_pgwire(std::shared_ptr<Database> db, uint16_t port,
                                          const ServerSettings& settings) {
    // Binding happens first, so a port error returns before anything is announced; the announced
    // port is read from the bound server.
    auto server = pgwire_bind(port, settings);
    if (!server) return Err(server.release_error());
    announce(fmt::format("🚀 [ZovizAvav] Server aktif mendengarkan di {}:{} (pgwire v3.0)", settings.bind_address,
                         server.value()->port()));
    server.value()->run(pgwire_sessions(std::move(db), settings));
    return Unit{};
}

}  // namespace tarvo::db
