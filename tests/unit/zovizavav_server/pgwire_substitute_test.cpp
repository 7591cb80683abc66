// Placeholders replaced by parameter literals: only outside quoted texts and
// comments, never inside an inserted literal, binary values by their type.
#include <gtest/gtest.h>

#include "zovizavav/server/pgwire_session.hpp"

using namespace tarvo::db;

namespace {

PgParameter text(std::string s) { return {false, std::move(s)}; }
PgParameter binary(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return {false, s};
}

struct SubstituteCase {
    const char* sql;
    std::vector<PgParameter> values;
    std::vector<int16_t> formats;
    std::vector<int32_t> types;
    const char* expected;
};

TEST(PgwireSubstitute, Literals) {
    std::vector<PgParameter> ten;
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
    };
    for (const SubstituteCase& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(pgwire_substitute(c.sql, c.values, c.formats, c.types), c.expected);
    }
    EXPECT_EQ(pgwire_substitute("SELECT $2 WHERE a = $1", {}, {}, {}, true), "SELECT NULL WHERE a = NULL");
}

}  // namespace
