// The PostgreSQL-wire connection over loopback: the startup handshake, simple
// and extended queries, the error state up to Sync, hostile frames, the
// connection cap and the password exchange's refusals.
#include <gtest/gtest.h>

#include <random>

#include "../zovizavav/db_fixture.hpp"
#include "pg_client.hpp"
#include "zovizavav/server/pgwire_session.hpp"

using namespace tarvo;
using namespace tarvo::db;
using namespace tarvo::db::testing;

namespace {

// Each test opens a new database in its temporary directory; serve() puts a server with its own
// sessions over it, and TearDown stops that server.
class PgwireSession : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        db_ = db_open(path("s.tvdb")).release_value();
    }
    void TearDown() override {
        // The server is stopped and released before the base TearDown removes the temporary
        // directory.
        if (server_) server_->stop();
        server_.reset();
        TempDirTest::TearDown();
    }
    uint16_t serve(ServerSettings settings = {}) {
        // Port 0 lets the system pick a free port, which port() then reports.
        auto bound = pgwire_bind(0, settings);
        EXPECT_TRUE(bound.is_ok());
        server_ = bound.release_value();
        // The same settings go to both the bind and the sessions; the cap and password tests
        // depend on this.
        server_->start(pgwire_sessions(db_, settings));
        return server_->port();
    }
    // A client past the startup.
    std::unique_ptr<PgClient> ready_client(uint16_t port) {
        auto c = std::make_unique<PgClient>(port);
        c->send(pg_startup({{"user", "alice"}}));
        // The expected messages are AuthenticationOk, BackendKeyData, eight ParameterStatus
        // messages and ReadyForQuery.
        EXPECT_EQ(c->types_until_ready(), "RKSSSSSSSSZ");
        return c;
    }

    std::shared_ptr<Database> db_;
    std::unique_ptr<net::Server> server_;
};

TEST_F(PgwireSession, StartupHandshake) {
    const uint16_t port = serve();
    {
        PgClient c(port);
        // The application_name parameter adds a ninth ParameterStatus, so one more S appears than
        // in ready_client.
        c.send(pg_startup({{"user", "alice"}, {"application_name", "psql"}, {"client_encoding", "LATIN1"}}));
        std::vector<PgMessage> seen;
        EXPECT_EQ(c.types_until_ready(&seen), "RKSSSSSSSSSZ");
        EXPECT_EQ(seen[0].body, std::string(4, '\0'));  // AuthenticationOk
        EXPECT_EQ(seen[6].body, std::string("session_authorization\0alice\0", 28));
        // The status reports UTF8 even though the client asked for LATIN1.
        EXPECT_EQ(seen[4].body, std::string("client_encoding\0UTF8\0", 21));
        EXPECT_EQ(seen[10].body, std::string("application_name\0psql\0", 22));
        // Index 11 is ReadyForQuery, and the status 'I' means idle.
        EXPECT_EQ(seen[11].body, "I");
        c.send(pg_msg('Q', cstr("SHOW client_encoding")));
        seen.clear();
        EXPECT_EQ(c.types_until_ready(&seen), "TDCZ");
        // SHOW gives back the encoding the client requested, not the UTF8 that was reported.
        EXPECT_EQ(pg_row(seen[1]), (std::vector<std::string>{"LATIN1"}));
    }
    {
        // GSS and SSL encryption are refused with "N", one after the other; the
        // version-2 code is answered like 3.
        PgClient c(port);
        // Each request is a length of 8 and a code; the refusal is one unframed byte, so raw(1)
        // reads it instead of next().
        for (int32_t code : {80877104, 80877103}) {
            std::string request;
            pg_put_i32(request, 8);
            pg_put_i32(request, code);
            c.send(request);
            EXPECT_EQ(c.raw(1), "N");
        }
        // Without a user parameter, session_authorization reports "tarvo".
        c.send(pg_startup({}, 0x20000));
        std::vector<PgMessage> seen;
        EXPECT_EQ(c.types_until_ready(&seen), "RKSSSSSSSSZ");
        EXPECT_EQ(seen[6].body, std::string("session_authorization\0tarvo\0", 28));
    }
    {
        PgClient c(port);
        c.send(pg_startup({}, 80877102));  // CancelRequest: closed, nothing sent
        EXPECT_TRUE(c.closed());
    }
}

TEST_F(PgwireSession, SimpleQueries) {
    auto c = ready_client(serve());
    // An empty, blank or ';'-only query gets only ReadyForQuery, with no EmptyQueryResponse.
    for (const char* blank : {"", "  ", ";"}) {
        c->send(pg_msg('Q', cstr(blank)));
        EXPECT_EQ(c->types_until_ready(), "Z") << blank;
    }
    std::vector<PgMessage> seen;
    // Three queries are sent together, and each answer ends with its own ReadyForQuery, so they
    // are read one after another.
    c->send(pg_msg('Q', cstr("BEGIN")) + pg_msg('Q', cstr("select 1")) + pg_msg('Q', cstr("COMMIT")));
    EXPECT_EQ(c->types_until_ready(), "CZ");
    EXPECT_EQ(c->types_until_ready(&seen), "TDCZ");
    EXPECT_EQ(pg_row(seen[1]), (std::vector<std::string>{"1"}));
    EXPECT_EQ(c->types_until_ready(&seen), "CZ");
    EXPECT_EQ(seen.back().body, "I");
    // Changes answer with their count in the tag, and with rows only for RETURNING.
    struct Tagged {
        const char* sql;
        const char* types;
        const char* tag;
    };
    // Since the two INSERTs and the INSERT ... SELECT, k holds ids 1, 2, 1 and 2. So UPDATE with
    // id > 1 changes 2 rows, DELETE with id = 1 returns 2 rows, and 2 rows are left to select.
    for (const Tagged& t : {Tagged{"CREATE TABLE k (id INTEGER, s TEXT)", "CZ", nullptr},
                            Tagged{"INSERT INTO k VALUES (1, 'a')", "CZ", "INSERT 0 1"},
                            Tagged{"INSERT INTO k VALUES (2, 'b') RETURNING id", "TDCZ", "INSERT 0 1"},
                            Tagged{"INSERT INTO k SELECT id, s FROM k", "CZ", "INSERT 0 2"},
                            Tagged{"UPDATE k SET s = 'c' WHERE id > 1", "CZ", "UPDATE 2"},
                            Tagged{"DELETE FROM k WHERE id = 99", "CZ", "DELETE 0"},
                            Tagged{"DELETE FROM k WHERE id = 1 RETURNING s", "TDDCZ", "DELETE 2"},
                            Tagged{"SELECT id FROM k", "TDDCZ", "SELECT 2"}}) {
        seen.clear();
        c->send(pg_msg('Q', cstr(t.sql)));
        EXPECT_EQ(c->types_until_ready(&seen), t.types) << t.sql;
        // The tag is in the CommandComplete just before ReadyForQuery; a nullptr tag, as for
        // CREATE TABLE, goes unchecked.
        if (t.tag) EXPECT_EQ(seen[seen.size() - 2].body, cstr(t.tag)) << t.sql;
    }
    seen.clear();
    c->send(pg_msg('Q', cstr("SELEC 1")));
    EXPECT_EQ(c->types_until_ready(&seen), "EZ");
    EXPECT_EQ(pg_error_field(seen[0], 'S'), "ERROR");
    EXPECT_EQ(pg_error_field(seen[0], 'C'), "42000");
    // Unknown types get ReadyForQuery; Flush and an empty Close get nothing.
    c->send(pg_msg('H') + pg_msg('C') + pg_msg('F', "x") + pg_msg('d', "y"));
    EXPECT_EQ(c->types_until_ready(), "Z");
    EXPECT_EQ(c->types_until_ready(), "Z");
}

TEST_F(PgwireSession, ExtendedProtocol) {
    auto c = ready_client(serve());
    std::vector<PgMessage> seen;
    // Describe of the portal is answered by the real columns, once, ahead of the rows.
    c->send(pg_parse("s1", "SELECT $1 AS a, '$1' AS b", {}) + pg_bind("", "s1", {}, {"O'Brien"}) +
            pg_msg('D', "P" + cstr("")) + pg_execute("") + pg_msg('S'));
    // The replies are ParseComplete, BindComplete, RowDescription, DataRow, CommandComplete and
    // ReadyForQuery.
    EXPECT_EQ(c->types_until_ready(&seen), "12TDCZ");
    // The body starts with a 2-byte column count, so bytes 2 and 3 are the first name and its NUL.
    EXPECT_EQ(seen[2].body.substr(2, 2), std::string("a\0", 2));
    EXPECT_EQ(pg_row(seen[3]), (std::vector<std::string>{"O'Brien", "$1"}));

    // Binary parameters by their declared types; OID 0 keeps the 4/8-byte integer rule.
    seen.clear();
    const std::string float8 = "\x3F\xF8" + std::string(6, '\0');  // 1.5
    const std::string int4 = std::string(3, '\0') + "\x2A";       // 42
    // The single format code 1 makes all parameters binary. $1 is declared 701, while $2 has OID 0
    // and is 4 bytes long, so it reads as an integer; $3 is NULL.
    c->send(pg_parse("s2", "SELECT $1 AS f, $2 AS i, $3 AS n", {701, 0}) +
            pg_bind("p2", "s2", {1}, {float8, int4, std::nullopt}) + pg_execute("p2") + pg_execute("p2") +
            pg_msg('S'));
    EXPECT_EQ(c->types_until_ready(&seen), "12DCDCZ");
    EXPECT_EQ(pg_row(seen[2]), (std::vector<std::string>{"1.5", "42", "NULL"}));

    // A statement's Describe: its parameter types, then its columns (placeholders as NULL).
    seen.clear();
    c->send(pg_msg('D', "S" + cstr("s2")) + pg_msg('S'));
    EXPECT_EQ(c->types_until_ready(&seen), "tTZ");
    // The count is 2, then the OIDs 701 (0x02BD) and 0: only the two types the Parse listed are
    // reported.
    EXPECT_EQ(seen[0].body, std::string("\0\2\0\0\2\xBD\0\0\0\0", 10));

    // A statement without rows: NoData, then its tag.
    c->send(pg_parse("", "CREATE TABLE t (id INTEGER, s TEXT)") + pg_bind("", "", {}, {}) +
            pg_msg('D', "P" + cstr("")) + pg_execute("") + pg_msg('S'));
    // 'n' is NoData, sent for a statement that returns no rows.
    EXPECT_EQ(c->types_until_ready(), "12nCZ");
    // Id uses format 1, so its value is the 4-byte binary 7, and s uses text; "x-$2" shows that
    // placeholders inside values are never replaced.
    c->send(pg_parse("ins", "INSERT INTO t VALUES ($1, $2)", {23, 25}) +
            pg_bind("", "ins", {1, 0}, {std::string("\0\0\0\x07", 4), "x-$2"}) + pg_execute("") + pg_msg('S'));
    seen.clear();
    EXPECT_EQ(c->types_until_ready(&seen), "12CZ");
    EXPECT_EQ(seen[2].body, cstr("INSERT 0 1"));
    seen.clear();
    c->send(pg_msg('Q', cstr("SELECT id, s FROM t")));
    EXPECT_EQ(c->types_until_ready(&seen), "TDCZ");
    EXPECT_EQ(pg_row(seen[1]), (std::vector<std::string>{"7", "x-$2"}));

    // Parameters of no stated type, in text, take the type of the column they
    // meet: "7" finds the integer 7, and goes into an integer column as one.
    for (const char* sql : {"SELECT s FROM t WHERE id = $1", "SELECT s FROM t WHERE $1 = id"}) {
        seen.clear();
        c->send(pg_parse("", sql) + pg_bind("", "", {}, {"7"}) + pg_msg('D', "P" + cstr("")) + pg_execute("") +
                pg_msg('S'));
        EXPECT_EQ(c->types_until_ready(&seen), "12TDCZ") << sql;
        EXPECT_EQ(pg_row(seen[3]), (std::vector<std::string>{"x-$2"})) << sql;
    }
    // The columns are listed in a different order, so the untyped "8" goes to s as text and to id
    // as an integer; the SELECT below proves the integer.
    c->send(pg_parse("", "INSERT INTO t (s, id) VALUES ($1, $2)") + pg_bind("", "", {}, {"8", "8"}) +
            pg_execute("") + pg_msg('S'));
    EXPECT_EQ(c->types_until_ready(), "12CZ");
    seen.clear();
    c->send(pg_msg('Q', cstr("SELECT s FROM t WHERE id = 8")));
    EXPECT_EQ(c->types_until_ready(&seen), "TDCZ");
    EXPECT_EQ(pg_row(seen[1]), (std::vector<std::string>{"8"}));

    // Close of names that do not exist still completes.
    c->send(pg_msg('C', "S" + cstr("nope")) + pg_msg('C', "P" + cstr("nope")) + pg_msg('S'));
    // Each Close gets CloseComplete ('3'), even for a name that does not exist.
    EXPECT_EQ(c->types_until_ready(), "33Z");
}

TEST_F(PgwireSession, ErrorsSkipToSync) {
    auto c = ready_client(serve());
    std::vector<PgMessage> seen;
    // The Describe of a missing portal fails, and the Execute after it is skipped until Sync,
    // which gives "12EZ" with no reply for the Execute.
    c->send(pg_parse("", "SELECT 2 AS x") + pg_bind("", "", {}, {}) + pg_msg('D', "P" + cstr("missing")) +
            pg_execute("") + pg_msg('S'));
    EXPECT_EQ(c->types_until_ready(&seen), "12EZ");
    EXPECT_EQ(pg_error_field(seen[2], 'M'), "Portal tidak ditemukan");
    seen.clear();
    // The first error skips the Parse up to the first Sync. The Describe of a missing statement
    // then fails on its own, up to the second Sync.
    c->send(pg_execute("p") + pg_parse("", "SELECT 1") + pg_msg('S') + pg_msg('D', "S" + cstr("gone")) +
            pg_msg('S'));
    EXPECT_EQ(c->types_until_ready(&seen), "EZ");
    EXPECT_EQ(pg_error_field(seen[0], 'M'), "Portal 'p' tidak ditemukan");
    seen.clear();
    EXPECT_EQ(c->types_until_ready(&seen), "EZ");
    EXPECT_EQ(pg_error_field(seen[0], 'M'), "Prepared statement tidak ditemukan");
    // A Bind to a missing statement runs an empty text: the parser's error.
    c->send(pg_bind("", "none", {}, {}) + pg_execute("") + pg_msg('S'));
    // Bind still gets its BindComplete ('2'); the Execute then reports the parser's error.
    EXPECT_EQ(c->types_until_ready(), "2EZ");
}

TEST_F(PgwireSession, HostileFramesCostOnlyTheirConnection) {
    const uint16_t port = serve();
    // fatal() sends the bytes, before or after a startup, and expects exactly one FATAL
    // ErrorResponse followed by the close.
    auto fatal = [&](const std::string& bytes, bool after_startup) {
        PgClient c(port);
        if (after_startup) {
            c.send(pg_startup({}));
            c.types_until_ready();
        }
        c.send(bytes);
        const PgMessage m = c.next();
        EXPECT_EQ(m.type, 'E');
        EXPECT_EQ(pg_error_field(m, 'S'), "FATAL");
        EXPECT_TRUE(c.closed());
    };
    std::string huge_startup;
    // This is a startup length of 0x7FFFFFFF with no body behind it.
    pg_put_i32(huge_startup, 0x7FFFFFFF);
    fatal(huge_startup, false);
    fatal(std::string("Q\x7F\xFF\xFF\xFF", 5), true);

    // Lengths below the minimum close without an answer.
    for (const std::string& bytes : {std::string("\0\0\0\x04", 4), std::string("\xFF\xFF\xFF\xFF", 4)}) {
        PgClient c(port);
        c.send(bytes);
        EXPECT_TRUE(c.closed());
    }
    {
        PgClient c(port);
        c.send(pg_startup({}));
        c.types_until_ready();
        // A message length of 2 is below the 4 bytes the length field itself takes.
        c.send(std::string("Q\0\0\0\x02", 5));
        EXPECT_TRUE(c.closed());
    }

    // Random bytes after the startup, and truncated messages: the server answers
    // or closes, and then serves the next client as before.
    std::mt19937 random(2026);
    for (int round = 0; round < 60; ++round) {
        PgClient c(port);
        c.send(pg_startup({}));
        c.types_until_ready();
        std::string noise(static_cast<size_t>(random() % 64), '\0');
        for (char& b : noise) b = static_cast<char>(random());
        // Every third round starts with a cut-off Bind. The next kind of round sends a Bind whose
        // length is 16 but which has at most 12 bytes of body.
        if (round % 3 == 0) noise = pg_bind("", "", {1}, {"abc"}).substr(0, noise.size() % 20 + 5) + noise;
        if (round % 3 == 1) noise = "B" + std::string("\0\0\0\x10", 4) + noise.substr(0, 12);
        c.send(noise);
        ::shutdown(c.fd(), SHUT_WR);
        test::read_until_closed(c.fd());
    }
    // A normal client at the end shows that the server still serves after all the noise.
    auto c = ready_client(port);
    c->send(pg_msg('Q', cstr("select 1")));
    EXPECT_EQ(c->types_until_ready(), "TDCZ");
}

TEST_F(PgwireSession, ConnectionCap) {
    ServerSettings settings;
    settings.max_connections = 2;
    const uint16_t port = serve(settings);
    auto first = ready_client(port);
    auto second = ready_client(port);
    {
        PgClient third(port);
        third.send(pg_startup({}));
        // The third connection gets 53300 and is closed.
        const PgMessage m = third.next();
        EXPECT_EQ(pg_error_field(m, 'C'), "53300");
        EXPECT_TRUE(third.closed());
    }
    // The server may not have seen this close yet, so the loop below retries up to 200 times until
    // a startup gets an 'R'.
    first.reset();
    // The slot comes free once the server has seen the close.
    for (int tries = 0; tries < 200; ++tries) {
        PgClient again(port);
        again.send(pg_startup({}));
        // Returning here ends the test as a pass.
        if (again.next().type == 'R') return;
    }
    ADD_FAILURE() << "the freed slot was never reused";
}

TEST_F(PgwireSession, PasswordExchangeRefusals) {
    ServerSettings settings;
    // Setting a password makes the startup ask for SASL instead of sending AuthenticationOk.
    settings.password = "rahasia";
    const uint16_t port = serve(settings);
    auto sasl = [&](PgClient& c) {
        c.send(pg_startup({{"user", "bob"}}));
        const PgMessage m = c.next();
        EXPECT_EQ(m.type, 'R');
        // The body is code 10, then the mechanism "SCRAM-SHA-256\0" and the NUL that ends the
        // list: 4 + 14 + 1 = 19 bytes.
        EXPECT_EQ(m.body, std::string("\0\0\0\x0aSCRAM-SHA-256\0\0", 19));
    };
    auto refused = [&](PgClient& c) {
        const PgMessage m = c.next();
        EXPECT_EQ(pg_error_field(m, 'C'), "28P01");
        EXPECT_EQ(pg_error_field(m, 'S'), "FATAL");
        EXPECT_TRUE(c.closed());
    };
    // The initial response is the mechanism as a NUL-ended string, a 32-bit length of the data,
    // then the data.
    auto initial = [](std::string_view mechanism, std::string_view data) {
        std::string body = cstr(mechanism);
        pg_put_i32(body, static_cast<int32_t>(data.size()));
        return pg_msg('p', body + std::string(data));
    };
    {
        PgClient c(port);
        sasl(c);
        c.send(pg_msg('Q', cstr("select 1")));  // no query before the login
        EXPECT_EQ(pg_error_field(c.next(), 'S'), "FATAL");
        EXPECT_TRUE(c.closed());
    }
    {
        PgClient c(port);
        sasl(c);
        // A mechanism the server did not offer is refused with 28P01.
        c.send(initial("PLAIN", "x"));
        refused(c);
    }
    {
        PgClient c(port);
        sasl(c);
        c.send(initial("SCRAM-SHA-256", "n,,n=,r=abcdef"));
        const PgMessage cont = c.next();
        ASSERT_EQ(cont.type, 'R');
        PgReader r{cont.body};
        // Code 11 carries the server's first message, whose nonce starts with the client's
        // "abcdef".
        EXPECT_EQ(r.i32(), 11);
        const std::string first(r.bytes(r.remaining()));
        ASSERT_TRUE(first.starts_with("r=abcdef"));
        // The nonce is the text after "r=" and up to the first comma.
        const std::string nonce = first.substr(2, first.find(',') - 2);
        // The final message echoes the nonce with a proof of the right length, but the proof does
        // not match the password, so the login is refused.
        c.send(pg_msg('p', "c=biws,r=" + nonce + ",p=" + std::string(43, 'A') + "="));
        refused(c);
    }
}

}  // namespace
