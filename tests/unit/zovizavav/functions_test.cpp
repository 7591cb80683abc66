// The scalar and date functions: each name, the short-call and NULL rules,
// and the edge cases where a careless reading goes wrong.
#include <gtest/gtest.h>
#include <re2/re2.h>


#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/executor.hpp"
#include "zovizavav/exec/functions.hpp"
#include "zovizavav/sql/lexer.hpp"
#include "zovizavav/sql/parser.hpp"

namespace tarvo::db {
namespace {

// The value of `expr` over an empty row, as its debug text.
std::string fn_value(std::string_view expr) {
    // Like the evaluator helper, but over an empty row. A bare name in `expr`, such as an unquoted
    // word, therefore reads a missing column and evaluates to NULL.
    const std::string sql = "SELECT " + std::string(expr);
    auto tokens = sql_tokenize(sql).release_value();
    auto stmt = sql_parse_top(tokens);
    if (!stmt) return "error: " + stmt.error();
    QueryEngine engine;
    auto v = eval_expr(engine, std::get<Select>(stmt.value().v).columns[0], Row{});
    if (!v) return "error: " + v.error();
    return sql_expr_debug_fmt(SqlExpr::literal(v.value()));
}

// These build the expected debug text, e.g. integer("5") gives Literal(Integer(5)).
std::string text(const char* s) { return std::string("Literal(Text(\"") + s + "\"))"; }
std::string integer(const char* s) { return std::string("Literal(Integer(") + s + "))"; }
std::string floating(const char* s) { return std::string("Literal(Float(") + s + "))"; }
const std::string kNull = "Literal(Null)";

// UPPER folds ß to SS. Non-text arguments are first rendered as kind-tagged text, such as
// "FLOAT(1.0)" or "integer(5)". LENGTH counts characters rather than bytes, so "héllo" is 5, TRUE
// gives 0 and -5 gives 2.
TEST(ScalarFunctions, TextFunctions) {
    // SUBSTR starts at 1, and a start before the text uses up part of the length (-5 with length 2
    // gives "he"); a non-integer start is ignored. LPAD cuts a longer text, uses only the fill's
    // first character ("0x" pads with zeros), pads with spaces for an empty fill, and yields NULL
    // for a width over 1,000,000 or a missing width. REPLACE and REVERSE treat NULL as the text
    // "NULL".
    const std::pair<const char*, std::string> cases[] = {
        {"UPPER('straße')", text("STRASSE")},
        {"huruf_besar(NULL)", kNull},
        {"UPPER(CAST(1 AS FLOAT))", text("FLOAT(1.0)")},
        {"LOWER('ÀB')", text("àb")},
        {"HURUF_KECIL(5)", text("integer(5)")},
        {"LENGTH('héllo')", integer("5")},
        {"PANJANG(TRUE)", integer("0")},
        {"LENGTH(-5)", integer("2")},
        {"LENGTH(NULL)", kNull},
        {"SUBSTR('héllo', 2)", text("éllo")},
        {"SUBSTRING('hello', 2, 3)", text("ell")},
        {"POTONG_TEKS('hello', -5, 2)", text("he")},
        {"SUBSTR('hello', 10)", text("")},
        {"SUBSTR('hello', 2, -1)", text("")},
        {"SUBSTR('hello', 'x')", text("hello")},
        {"TRIM(5)", integer("5")},
        {"PANGKAS('  a b \t')", text("a b")},
        {"LPAD('7', 3)", text("  7")},
        {"LPAD(42, 5, '0x')", text("00042")},
        {"LPAD('hello', 3)", text("hel")},
        {"RPAD('é', 3, '*')", text("é**")},
        {"LPAD('ab', 'x')", text("ab")},
        {"LPAD('ab', 4, '')", text("  ab")},
        {"LPAD(NULL, 6)", text("  NULL")},
        {"LPAD('a', 1000001)", kNull},
        {"RPAD('a')", kNull},
        {"REPLACE('aaa', 'aa', 'b')", text("ba")},
        {"GANTI_TEKS('abc', '', '-')", text("-a-b-c-")},
        {"REPLACE(NULL, 'U', 'X')", text("NXLL")},
        {"CONCAT('a', NULL, 1, TRUE)", text("a1true")},
        {"GABUNG_TEKS()", text("")},
        {"SPLIT_PART('a,b,,c', ',', 3)", text("")},
        {"SPLIT_PART('a,b,,c', ',', 4)", text("c")},
        {"BAGI_TEKS('a,b,,c', ',', 5)", text("")},
        {"SPLIT_PART('a,b,,c', ',', 0)", text("a")},
        {"SPLIT_PART('ab', '', 2)", text("a")},
        {"REVERSE(NULL)", text("LLUN")},
        {"BALIK_TEKS_VISUAL('abé')", text("éba")},
        {"TEXT_DIRECTION('abc ب')", text("rtl")},
        {"ARAH_TEKS(NULL)", text("ltr")},
        {"TO_RTL('a')", text("\u202Ba\u202C")},
        {"HAPUS_HARAKAT('بَب')", text("بب")},
        {"SUM(1)", kNull},
        {"ABCDEFGHIJKLMNOPQRSTU(1)", kNull},
    };
    // SPLIT_PART counts fields from 1, treats index 0 as 1, and keeps empty fields, so field 3 of
    // 'a,b,,c' is empty. Unknown names and aggregates such as SUM evaluate to NULL here.
    for (const auto& [expr, want] : cases) EXPECT_EQ(fn_value(expr), want) << expr;
}

// ABS of the int64 minimum stays the minimum, and ABS of a text gives NULL. FLOOR and CEIL return
// integers and clamp overflow to the int64 maximum. ROUND rounds halves away from zero (2.5 gives
// 3, -2.5 gives -3). With a digits argument ROUND returns a float; without one it returns an
// integer; a huge digit count leaves the value unchanged.
TEST(ScalarFunctions, NumbersNullsAndConversions) {
    // MOD takes the dividend's sign (-7 mod 3 is -1). A zero divisor gives NULL, and so does
    // mixing an integer with a float, while two floats work. The int64 minimum mod -1 gives 0
    // without overflow.
    const std::pair<const char*, std::string> cases[] = {
        {"ABS(0 - 9223372036854775807 - 1)", integer("-9223372036854775808")},
        {"ABSOLUT(-2.5)", floating("2.5")},
        {"ABS('-3')", kNull},
        {"FLOOR(-2.5)", integer("-3")},
        {"CEIL(-2.5)", integer("-2")},
        {"LANTAI(10000000000.5 * 10000000000.5 * 10000000000.5)", integer("9223372036854775807")},
        {"ATAP(7)", integer("7")},
        {"ROUND(3.14159, 2)", floating("3.14")},
        {"ROUND(1.25, 1)", floating("1.3")},
        {"ROUND(2.5)", integer("3")},
        {"BULATKAN(-2.5)", integer("-3")},
        {"ROUND(7, 0)", integer("7")},
        {"ROUND('x')", kNull},
        {"ROUND(1.5, 2147483648)", floating("1.5")},
        {"ROUND(1.5, 400)", floating("1.5")},
        {"ROUND(CAST('2.5e300' AS FLOAT), 20)", floating("2.5e300")},
        {"MOD(-7, 3)", integer("-1")},
        {"MOD(7, 0)", kNull},
        {"SISA_BAGI(7.5, 2.5 - 0.5)", floating("1.5")},
        {"MOD(7, 2.5)", kNull},
        {"MOD(0 - 9223372036854775807 - 1, -1)", integer("0")},
        {"GREATEST(1, NULL, 2.5, 2)", floating("2.5")},
        {"TERBESAR(1, 'a')", integer("1")},
        {"GREATEST(NULL)", kNull},
        {"LEAST(3, 1.5, 2)", floating("1.5")},
        {"COALESCE(NULL, 0, 1)", integer("0")},
        {"JIKA_NIHIL(NULL, NULL)", kNull},
        {"NULLIF(1, CAST(1 AS FLOAT))", integer("1")},
        {"NULLIF(NULL, NULL)", kNull},
        {"CAST('42' AS INTEGER)", integer("42")},
        {"CAST(' 42' AS INTEGER)", kNull},
        {"CAST(3.99 AS INT)", integer("3")},
        {"CAST(-3.99 AS INT)", integer("-3")},
        {"CAST(TRUE AS INTEGER)", integer("1")},
        {"CAST('yes' AS BOOLEAN)", "Literal(Boolean(false))"},
        {"CAST('BENAR' AS BOOLEAN)", "Literal(Boolean(true))"},
        {"CAST(2.5 AS BOOLEAN)", kNull},
        {"CAST(NULL AS TEXT)", text("NULL")},
        {"CAST(5 AS DECIMAL)", text("5")},
        {"CAST('2.5e1' AS FLOAT)", floating("25.0")},
        {"COSINE_SIMILARITY('[1,0]', '[0,1]')", floating("0.0")},
        {"KEMIRIPAN_VEKTOR('[1,2]', '[2,4]')", floating("1.0")},
        {"COSINE_SIMILARITY('[1,2]', '[1,2,3]')", floating("0.0")},
        {"COSINE_SIMILARITY('[1,2]')", floating("0.0")},
    };
    // NULLIF(1, 1.0) keeps 1, so equality here separates integer from float. A text cast to
    // integer fails on a leading space. Float to integer truncates toward zero. NULL cast to TEXT
    // is "NULL", and DECIMAL yields text. Cosine similarity is 0.0 for orthogonal vectors, unequal
    // lengths or a missing argument.
    for (const auto& [expr, want] : cases) EXPECT_EQ(fn_value(expr), want) << expr;
}

// EXTRACT trims spaces and reads fixed-width YYYY?MM?DD fields, where any separator works.
// Single-digit fields give NULL, non-digits inside a field give 0, and a date-only text has no
// HOUR. An unquoted unit is a column name, so over the empty row it is NULL.
TEST(DateFunctions, PartsAndMadeDates) {
    // MAKE_DATE pads each part to 4-2-2 digits, counting a minus sign as a digit ("-005"), and
    // does not check ranges. A NULL, a text or a fractional float falls back to its part of
    // 2000-01-01, while an integral float is accepted.
    const std::pair<const char*, std::string> cases[] = {
        {"EXTRACT('year', '2024-03-15')", integer("2024")},
        {"DATE_PART('Bulan', '2024-03-15')", integer("3")},
        {"AMBIL_BAGIAN_TANGGAL('HARI', '2024-03-15 10:20:30')", integer("15")},
        {"EXTRACT('HOUR', '2024-03-15')", kNull},
        {"EXTRACT('YEAR', '2024-3-5')", kNull},
        {"EXTRACT('YEAR', '2024/03/15')", integer("2024")},
        {"EXTRACT('YEAR', 'abcd-ef-gh')", integer("0")},
        {"EXTRACT('YEAR', 2024)", kNull},
        {"EXTRACT('YEAR', '  2024-03-15  ')", integer("2024")},
        {"EXTRACT('MONTH', '2024-é3-15')", integer("0")},
        {"EXTRACT('YEAR', '202é-03-15')", integer("0")},
        {"EXTRACT(tahun, '2024-03-15')", kNull},
        {"MAKE_DATE(2024, 3, 5)", text("2024-03-05")},
        {"BUAT_TANGGAL(99, 12, 31)", text("0099-12-31")},
        {"MAKE_DATE(NULL, NULL, NULL)", text("2000-01-01")},
        {"MAKE_DATE(2024, 2.5, 1)", text("2024-01-01")},
        {"MAKE_DATE(2024, CAST(3 AS FLOAT), 1)", text("2024-03-01")},
        {"MAKE_DATE(' 2024', 1, 1)", text("2000-01-01")},
        {"MAKE_DATE(-5, 13, 45)", text("-005-13-45")},
        {"MAKE_DATE(2024, 1)", kNull},
    };
    for (const auto& [expr, want] : cases) EXPECT_EQ(fn_value(expr), want) << expr;
}

TEST(DateFunctions, ClockTextsAreLocalAndAgree) {
    std::string now = local_timestamp_text(), today = local_date_text();
    EXPECT_TRUE(RE2::FullMatch(now, R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")) << now;
    EXPECT_TRUE(RE2::FullMatch(today, R"(\d{4}-\d\d-\d\d)")) << today;
    // Equal unless the two readings straddle midnight.
    if (now.compare(11, 8, "00:00:00") != 0) EXPECT_EQ(now.substr(0, 10), today);
    // Clock values vary between runs, so only the length is compared. The extra arguments to NOW
    // do not change its result.
    EXPECT_EQ(fn_value("NOW(1, 2)").size(), text("2024-01-01 00:00:00").size());
    EXPECT_EQ(fn_value("HARI_INI()").size(), text("2024-01-01").size());
}

}  // namespace
}  // namespace tarvo::db
