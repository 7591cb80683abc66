// Placeholders replaced by parameter literals: only outside quoted texts and
// comments, never inside an inserted literal, values by their type; the types
// of unspecified parameters taken from the columns they meet.
#include <gtest/gtest.h>

#include "../zovizavav/db_fixture.hpp"
#include "zovizavav/server/pgwire_session.hpp"

using namespace tarvo::db;

namespace {

// Builds a non-NULL parameter from text; setting the first member to true, as in the {true, {}}
// case below, makes the parameter NULL instead.
PgParameter text(std::string s) { return {false, std::move(s)}; }
// Packs each int into one byte, most significant first, so binary({0, 0, 0, 42}) reads back as 42
// and binary({0, 0, 0, 0, 0, 0, 1, 0}) as 256 in the cases below.
PgParameter binary(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return {false, s};
}

// One substitution check. The formats and types vectors may be shorter than the values: a single
// format {1} covers both binary values in the "42, 256" case, while {1, 0} gives the two
// parameters different formats.
struct SubstituteCase {
    const char* sql;
    std::vector<PgParameter> values;
    std::vector<int16_t> formats;
    std::vector<int32_t> types;
    const char* expected;
};

TEST(PgwireSubstitute, Literals) {
    std::vector<PgParameter> ten;
    // Builds ten text parameters, "1" through "10". $10 therefore resolves to '10', while $11 and
    // $0 fall outside the range and stay as written.
    for (int i = 1; i <= 10; ++i) ten.push_back(text(std::to_string(i)));
    const SubstituteCase cases[] = {
        {"SELECT $1", {text("O'Brien")}, {}, {}, "SELECT 'O''Brien'"},
        {"SELECT $10, $11, $0, $", ten, {}, {}, "SELECT '10', $11, $0, $"},
        {"SELECT $1, $2", {text("$2"), text("b")}, {}, {}, "SELECT '$2', 'b'"},
        {"SELECT '$1', \"$1\", $1 -- $1\n", {text("x")}, {}, {}, "SELECT '$1', \"$1\", 'x' -- $1\n"},
        {"SELECT 'it''s $1', $1", {text("x")}, {}, {}, "SELECT 'it''s $1', 'x'"},
        {"SELECT $1", {{true, {}}}, {}, {}, "SELECT NULL"},
        // Binary: by declared type, else 4 and 8 bytes as integers, else text.
        {"SELECT $1, $2", {binary({0, 0, 0, 42}), binary({0, 0, 0, 0, 0, 0, 1, 0})}, {1}, {}, "SELECT 42, 256"},
        {"SELECT $1", {binary({0x3F, 0xF8, 0, 0, 0, 0, 0, 0})}, {1}, {701}, "SELECT 1.5"},
        {"SELECT $1", {binary({0xC0, 0x20, 0, 0})}, {1}, {700}, "SELECT (-2.5)"},
        {"SELECT 1-$1", {binary({0xFF, 0xFF, 0xFF, 0xFF})}, {1}, {23}, "SELECT 1-(-1)"},
        {"SELECT $1, $2", {binary({1}), binary({0, 7})}, {1}, {16, 21}, "SELECT TRUE, 7"},
        {"SELECT $1", {binary({0x41, 0x42})}, {1}, {}, "SELECT 'AB'"},
        {"SELECT $1, $2", {binary({0, 0, 0, 5}), text("5")}, {1, 0}, {}, "SELECT 5, '5'"},
        // Text: numbers and booleans of those types as they read, the rest quoted.
        {"SELECT $1, $2, $3", {text(" +7 "), text("-3"), text("7x")}, {}, {23, 20, 21}, "SELECT 7, (-3), '7x'"},
        {"SELECT $1, $2, $3", {text("2.5"), text("-1e3"), text("NaN")}, {}, {701, 1700, 700},
         "SELECT 2.5, (-1000), 'NaN'"},
        {"SELECT $1, $2, $3", {text("t"), text("OFF"), text("maybe")}, {}, {16, 16, 16}, "SELECT TRUE, FALSE, 'maybe'"},
        {"SELECT $1, $2", {text("1"), text("1")}, {}, {25, 0}, "SELECT '1', '1'"},
    };
    // SCOPED_TRACE tags any failure with the case's SQL, so a mismatch names the statement that
    // produced it.
    for (const SubstituteCase& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(pgwire_substitute(c.sql, c.values, c.formats, c.types), c.expected);
    }
    // The trailing true turns every placeholder into NULL with no values supplied, whatever its
    // number or position.
    EXPECT_EQ(pgwire_substitute("SELECT $2 WHERE a = $1", {}, {}, {}, true), "SELECT NULL WHERE a = NULL");
}

class PgwireInferTypes : public tarvo::db::testing::TempDirTest {};

// Table t gives id the type INTEGER and u gives it TEXT. That conflict is what leaves the joined
// id = $1 case unknown, while ref, found only in u, still resolves.
TEST_F(PgwireInferTypes, FromTheColumnsTheyMeet) {
    auto db = db_open(path("t.tvdb")).release_value();
    for (const char* sql : {"CREATE TABLE t (id INTEGER, name TEXT, price FLOAT, ok BOOLEAN)",
                            "CREATE TABLE u (id TEXT, ref INTEGER)"})
        ASSERT_FALSE(db_execute_sql(*db, sql).is_error()) << sql;
    // declared holds the types the client sent. expected holds one code per placeholder: 0 means
    // unknown, and the cases map INTEGER to 20, FLOAT to 701 and BOOLEAN to 16.
    struct Case {
        const char* sql;
        std::vector<int32_t> declared;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"SELECT * FROM t WHERE id = $1 AND $2 < price AND name = $3", {}, {20, 701, 0}},
        {"SELECT * FROM t WHERE t.id <> $1 OR $2 = t.price", {}, {20, 701}},
        {"PILIH * DARI t DIMANA ok = $1", {}, {16}},
        {"SELECT * FROM t WHERE id IN (1, $1, $2) AND price NOT IN ($3) AND id BETWEEN $4 AND $5", {},
         {20, 20, 701, 20, 20}},
        {"SELECT * FROM t LIMIT $1 OFFSET $2", {}, {20, 20}},
        {"UPDATE t SET price = $1, name = $2 WHERE id = $3", {}, {701, 0, 20}},
        {"INSERT INTO t VALUES ($1, $2, $3, $4), ($5, 'x', 1.5, $6)", {}, {20, 0, 701, 16, 20, 16}},
        {"INSERT INTO t (price, id) VALUES ($1, $2)", {}, {701, 20}},
        // Declared types stand; a column two tables give different types, an
        // unknown table and a placeholder beside a quoted '$1' stay unknown.
        {"SELECT * FROM t WHERE id = $1 AND price = $2 AND name = $3", {25, 705, 705}, {25, 701, 705}},
        {"SELECT * FROM t JOIN u ON t.id = u.ref WHERE id = $1 AND ref = $2", {}, {0, 20}},
        {"SELECT * FROM nowhere WHERE id = $1", {}, {0}},
        {"SELECT * FROM t WHERE name = '$1' AND id = $1", {}, {20}},
        {"SELECT * FROM t WHERE id = $1 AND 'unclosed", {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // Passes the expected size as the placeholder count, so the result is compared entry by
        // entry even where declared is empty or shorter.
        EXPECT_EQ(pgwire_infer_types(*db->engine, c.sql, c.declared, c.expected.size()), c.expected);
    }
}

}  // namespace
