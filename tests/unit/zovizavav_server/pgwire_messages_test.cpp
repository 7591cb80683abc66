// Backend message layouts, the format rule, value texts, and answering query
// texts locally or on the engine.
#include <gtest/gtest.h>

#include <filesystem>

#include "../zovizavav/db_fixture.hpp"
#include "zovizavav/server/pgwire_messages.hpp"
#include "zovizavav/server/pgwire_query.hpp"

using namespace tarvo::db;

namespace {

// Writing the bytes as ints lets zero and high bytes appear inline, for example -1 for 0xFF.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

TEST(PgwireMessages, Layouts) {
    std::string out;
    // An empty tag still costs its NUL, so the length is 4 + 1 = 5.
    pgwire_send_command_complete(out, "");
    EXPECT_EQ(out, bytes({'C', 0, 0, 0, 5, 0}));

    out.clear();
    pgwire_send_error(out, "x");
    // The fields S, C and M plus the final NUL take 7 + 7 + 3 + 1 = 18 bytes, so the length is 22.
    EXPECT_EQ(out, std::string("E") + bytes({0, 0, 0, 22}) + std::string("SERROR\0C42000\0Mx\0\0", 18));

    out.clear();
    // One column takes its count (2 bytes), "a\0" (2 bytes) and 18 fixed bytes: table OID 0,
    // column number 1, type OID 25, size -1, modifier 0 and format 0. With the length field that
    // makes 4 + 2 + 2 + 18 = 26.
    pgwire_send_row_description(out, {"a"}, {});
    EXPECT_EQ(out, std::string("T") + bytes({0, 0, 0, 26, 0, 1}) + std::string("a\0", 2) +
                       bytes({0, 0, 0, 0, 0, 1, 0, 0, 0, 25, -1, -1, 0, 0, 0, 0, 0, 0}));

    // The format codes are echoed as sent: [1, 0] gives 1, 0, 0 to three columns.
    out.clear();
    pgwire_send_row_description(out, {"a", "b", "c"}, {1, 0});
    // Skipping five bytes passes the type byte and the length.
    PgReader r{std::string_view(out).substr(5)};
    ASSERT_EQ(r.i16(), 3);
    std::vector<int16_t> codes;
    for (int i = 0; i < 3; ++i) {
        r.cstring();
        // The 16 bytes before each format code are the table OID, column number, type OID, size
        // and modifier (4 + 2 + 4 + 2 + 4).
        r.bytes(16);
        codes.push_back(r.i16());
    }
    EXPECT_EQ(codes, (std::vector<int16_t>{1, 0, 0}));
}

TEST(PgwireMessages, FormatRule) {
    // An empty list gives text (0) for every column, and a single code applies to all columns.
    // Otherwise the column's own code is used, and past the end of the list it is 0. An unknown
    // code such as 2 comes back unchanged.
    EXPECT_EQ(pg_format_for({}, 3), 0);
    EXPECT_EQ(pg_format_for({1}, 3), 1);
    EXPECT_EQ(pg_format_for({1, 0}, 0), 1);
    EXPECT_EQ(pg_format_for({1, 0}, 2), 0);
    EXPECT_EQ(pg_format_for({2}, 0), 2);
}

TEST(PgwireMessages, DataRowValueTexts) {
    std::string out;
    // The expected texts show that false is "f", whole floats lose ".0", 1e21 is written out in
    // full with no exponent, and text bytes pass through as they are.
    pgwire_send_data_row(out, {DbValue::null(), DbValue::boolean(false), DbValue::integer(-5), DbValue::floating(2.5),
                               DbValue::floating(3.0), DbValue::floating(1e21), DbValue::text("é")});
    PgReader r{std::string_view(out).substr(5)};
    ASSERT_EQ(r.i16(), 7);
    // NULL is just the length -1, so it is read on its own before the loop reads each length and
    // its bytes.
    EXPECT_EQ(r.i32(), -1);  // NULL: the length alone
    std::vector<std::string> texts;
    while (r.remaining() > 0) texts.push_back(std::string(r.bytes(static_cast<size_t>(r.i32()))));
    EXPECT_EQ(texts, (std::vector<std::string>{"f", "-5", "2.5", "3", "1" + std::string(21, '0'), "é"}));
}

TEST(PgwireMessages, ReadCstring) {
    // The first read stops at the NUL and moves the cursor one past it, to 3.
    const std::string body("ab\0c\xff", 5);
    size_t cursor = 0;
    EXPECT_EQ(pgwire_read_cstring(body, cursor), "ab");
    EXPECT_EQ(cursor, 3u);
    // With no NUL left, the rest is taken, and the invalid byte 0xFF becomes U+FFFD, encoded as EF
    // BF BD.
    EXPECT_EQ(pgwire_read_cstring(body, cursor), "c\xEF\xBF\xBD");  // no NUL: the rest, repaired
    EXPECT_EQ(cursor, body.size());
    // At the end of the body the read gives an empty string.
    EXPECT_EQ(pgwire_read_cstring(body, cursor), "");
}

class PgwireQuery : public tarvo::db::testing::TempDirTest {};

struct QueryCase {
    const char* text;
    const char* tag;     // CommandComplete tag, or nullptr for an error
    const char* column;  // the single column of a local row answer, or nullptr
    const char* value;
};

TEST_F(PgwireQuery, LocalAnswersAndTheEngine) {
    auto db = db_open(path("q.tvdb")).release_value();
    // SHOW TimeZone and SHOW user answer from these parameters, and SET statements change what
    // later SHOWs report.
    PgParameters params{{"TimeZone", "UTC"}, {"user", "alice"}};
    // The cases run in order on one database, so each SET must come before its SHOW, and table t
    // must exist before the INSERT and SELECT that use it.
    const QueryCase cases[] = {
        {"begin;", "BEGIN", nullptr, nullptr},
        {"ROLLBACK;", "ROLLBACK", nullptr, nullptr},
        {"start transaction", "BEGIN", nullptr, nullptr},
        {"DISCARD PLANS", "DISCARD ALL", nullptr, nullptr},
        {" select 1 ;; ", "SELECT 1", "?column?", "1"},
        {"SELECT version()", "SELECT 1", "version", "PostgreSQL 15.0 (ZovizAvav 1.0.0)"},
        {"SELECT current_schemas(false)", "SELECT 1", "current_schema", "public"},
        {"select current_database()", "SELECT 1", "current_database", "zovizavav"},
        {"SET search_path TO myschema", "SET", nullptr, nullptr},
        {"SHOW search_path", "SHOW", "search_path", "myschema"},
        {"SET application_name = 'my app'", "SET", nullptr, nullptr},
        {"SHOW application_name", "SHOW", "application_name", "my app"},
        {"SET x", "SET", nullptr, nullptr},
        {"SHOW x", "SHOW", "x", "on"},
        {"SHOW TimeZone", "SHOW", "TimeZone", "UTC"},
        {"SHOW timezone;", "SHOW", "timezone", "UTC"},
        {"SHOW SERVER_ENCODING", "SHOW", "SERVER_ENCODING", "default"},
        {"SHOW user", "SHOW", "user", "alice"},
        // Only a statement that reads, and only outside its quoted texts.
        {"CREATE TABLE t (id INTEGER, s TEXT)", "Tabel 't' berhasil dibuat (Root Page: 1)", nullptr, nullptr},
        {"INSERT INTO t VALUES (1, 'version()')", nullptr, nullptr, nullptr},
        {"SELECT s FROM t", "SELECT 1", "s", "version()"},
        {"SELECT 'version()' AS v", "SELECT 1", "v", "version()"},
        {"SELEC 1", nullptr, nullptr, nullptr},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.text);
        const PgAnswer a = pgwire_answer_query(*db, c.text, params);
        // Only the absence of an error is checked for INSERT; its tag comes from the engine.
        if (std::string_view(c.text).starts_with("INSERT")) {
            EXPECT_FALSE(a.result.is_error()) << a.result.text;
            continue;
        }
        if (!c.tag) {
            EXPECT_EQ(a.result.kind, QueryResult::Kind::Error);
            continue;
        }
        // A named column means a one-row, one-column answer. Otherwise a Message is expected whose
        // text is the tag; for CREATE TABLE that is the engine's own text.
        if (c.column) {
            ASSERT_EQ(a.result.kind, QueryResult::Kind::Rows);
            EXPECT_EQ(a.tag, c.tag);
            ASSERT_EQ(a.result.columns, (std::vector<std::string>{c.column}));
            ASSERT_EQ(a.result.rows.size(), 1u);
            EXPECT_EQ(pg_value_text(a.result.rows[0][0]), c.value);
        } else {
            ASSERT_EQ(a.result.kind, QueryResult::Kind::Message) << a.result.text;
            EXPECT_EQ(a.result.text, c.tag);
        }
    }
    // Two statements are not the probe "SELECT 1": the engine gets the whole text.
    const PgAnswer two = pgwire_answer_query(*db, "SELECT 1; SELECT 2", params);
    // A local answer would be the one-column "?column?" row, so any other result shows that the
    // whole text reached the engine.
    EXPECT_FALSE(two.result.kind == QueryResult::Kind::Rows && two.result.columns[0] == "?column?");
}

}  // namespace
