// The evaluator's rules, value ordering, LIKE, vector texts and the result
// naming helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/executor.hpp"
#include "zovizavav/sql/lexer.hpp"
#include "zovizavav/sql/parser.hpp"

namespace tarvo::db {
namespace {

// The value of `expr` over a row A=5, B='x', T.ID=7, as its debug text.
std::string value_of(std::string_view expr) {
    // The expression is wrapped in a SELECT so the normal tokenizer and top-level parser build it.
    // Tokenizing is assumed to succeed, while a parse failure comes back as "error: " text rather
    // than failing the test.
    const std::string sql = "SELECT " + std::string(expr);
    auto tokens = sql_tokenize(sql).release_value();
    auto stmt = sql_parse_top(tokens);
    if (!stmt) return "error: " + stmt.error();
    // Only the first projected column is evaluated, so any later columns in `expr` are ignored.
    const SqlExpr& e = std::get<Select>(stmt.value().v).columns[0];
    // The cases read these three keys as "a", "id", "t.id" and "u.a". All of them resolve, so
    // lookups ignore case, a bare name finds the qualified T.ID, and an unknown qualifier such as
    // u still finds A.
    Row row;
    row.set(column_key("A"), DbValue::integer(5));
    row.set(column_key("B"), DbValue::text("x"));
    row.set(column_key("T.ID"), DbValue::integer(7));
    QueryEngine engine;
    auto v = eval_expr(engine, e, row);
    if (!v) return "error: " + v.error();
    // The value is wrapped back into a literal so one debug formatter renders every kind. For
    // example, integer 6 prints as Literal(Integer(6)).
    return sql_expr_debug_fmt(SqlExpr::literal(v.value()));
}

// Integer addition wraps at the int64 limit, so max + 1 gives the minimum. Division by zero and
// arithmetic on texts give NULL rather than an error. A division returns an integer when the
// quotient is whole (1 / 0.5 is 2) and a float otherwise (-7 / 2 is -3.5). NULL equals NULL, but
// NULL > 1 is false. CASE treats 0 as a true condition.
TEST(Evaluator, Rules) {
    const std::pair<const char*, const char*> cases[] = {
        {"a", "Literal(Integer(5))"},
        {"A + 1", "Literal(Integer(6))"},
        {"missing", "Literal(Null)"},
        {"(missing IS NULL)", "Literal(Boolean(true))"},
        {"id", "Literal(Integer(7))"},
        {"t.id", "Literal(Integer(7))"},
        {"u.a", "Literal(Integer(5))"},
        {"9223372036854775807 + 1", "Literal(Integer(-9223372036854775808))"},
        {"2.5 + 1", "Literal(Float(3.5))"},
        {"1 + NULL", "Literal(Null)"},
        {"'a' + 'b'", "Literal(Null)"},
        {"1 / 0", "Literal(Null)"},
        {"1 / 0.5", "Literal(Integer(2))"},
        {"0 / 5", "Literal(Integer(0))"},
        {"-7 / 2", "Literal(Float(-3.5))"},
        {"'a' / 2", "Literal(Null)"},
        {"(5 = 5.5)", "Literal(Boolean(false))"},
        {"(NULL = NULL)", "Literal(Boolean(true))"},
        {"(NULL > 1)", "Literal(Boolean(false))"},
        {"(NULL NOT BETWEEN 0 AND 1)", "Literal(Boolean(true))"},
        {"(TRUE > FALSE)", "Literal(Boolean(false))"},
        {"('abc' > 'ABC')", "Literal(Boolean(true))"},
        {"('1' < 2)", "Literal(Boolean(false))"},
        {"(5 BETWEEN 1.5 AND 9)", "Literal(Boolean(true))"},
        {"(1 IN ('1', 2))", "Literal(Boolean(false))"},
        {"(NULL IN (NULL))", "Literal(Boolean(true))"},
        {"(1 NOT IN ())", "Literal(Boolean(true))"},
        {"(5 LIKE '%')", "Literal(Boolean(true))"},
        {"(5 LIKE '5')", "Literal(Boolean(false))"},
        {"(a > 1 AND b = 'x')", "Literal(Boolean(true))"},
        {"CASE WHEN a > 9 THEN 1 END", "Literal(Null)"},
        {"CASE WHEN 0 THEN 'zero is true' ELSE 'no' END", "Literal(Text(\"zero is true\"))"},
        {"UPPER(b)", "Literal(Text(\"X\"))"},
        {"SUM(a)", "Literal(Null)"},
    };
    // The streamed `expr` labels a failing case with its input.
    for (auto [expr, want] : cases) EXPECT_EQ(value_of(expr), want) << expr;
}

TEST(Evaluator, LiteralValues) {
    // A column reference turns into a text literal of its name with its case kept. A computed
    // expression such as 1 + 2 is refused with an error text.
    EXPECT_EQ(expr_to_literal_value(SqlExpr::column("Abc")).value().as_text(), "Abc");
    EXPECT_EQ(expr_to_literal_value(SqlExpr::binary(SqlExpr::literal(DbValue::integer(1)), SqlBinaryOp::Add,
                                                    SqlExpr::literal(DbValue::integer(2))))
                  .error(),
              "Diharapkan ekspresi literal nilai");
}

// The result is -1, 0 or 1. Integers and floats compare by numeric value (3 against 3.0 gives 0).
// Texts compare by bytes, so "B" sorts before "a" and a prefix sorts before its extension. false
// sorts before true. NULL, NaN and mismatched kinds, such as text "1" against integer 1, all
// compare as 0.
TEST(Ordering, CompareDbValues) {
    auto i = DbValue::integer;
    auto f = DbValue::floating;
    auto t = [](const char* s) { return DbValue::text(s); };
    EXPECT_EQ(compare_db_values(i(1), f(1.5)), -1);
    EXPECT_EQ(compare_db_values(i(3), f(3.0)), 0);
    EXPECT_EQ(compare_db_values(t("B"), t("a")), -1);
    EXPECT_EQ(compare_db_values(t("ab"), t("abc")), -1);
    EXPECT_EQ(compare_db_values(t(""), t("a")), -1);
    EXPECT_EQ(compare_db_values(DbValue::boolean(false), DbValue::boolean(true)), -1);
    EXPECT_EQ(compare_db_values(DbValue::null(), i(1)), 0);
    EXPECT_EQ(compare_db_values(f(std::nan("")), i(1)), 0);
    EXPECT_EQ(compare_db_values(t("1"), i(1)), 0);
}

// % matches any run, even an empty one, and _ matches exactly one character. Matching ignores
// case, including for Greek, but does not expand ß. In C++ source "a\\%" is the pattern a\%, and
// it matches a\b but not ab. So a backslash is matched as itself, not read as an escape.
TEST(Like, Patterns) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"", "%", true},        {"", "", true},          {"a", "", false},      {"AbC", "a_c", true},
        {"ac", "a_c", false},   {"abbc", "a_c", false},  {"xYz", "%y%", true},  {"ab", "ab%", true},
        {"a\\b", "a\\%", true}, {"ab", "a\\%", false},   {"ΣΑΣ", "σας", true},  {"straße", "STRASSE", false},
    };
    for (const Case& c : cases) EXPECT_EQ(like_match(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

// Elements are comma separated, with brackets and surrounding spaces optional. An element that
// does not parse, such as x, is skipped. If the reading leaves no numbers, or a bracket is
// unclosed, or the value is not text, nothing is returned.
TEST(VectorText, Readings) {
    auto read = [](const DbValue& v) {
        auto r = parse_vector_text(v);
        if (!r) return std::string("absent");
        std::string out;
        // float_display_text prints a whole float without a decimal point, so 1.0f reads "1".
        for (float x : *r) out += (out.empty() ? "" : " ") + float_display_text(x);
        return out;
    };
    EXPECT_EQ(read(DbValue::text("[1, -2.5, 0.25]")), "1 -2.5 0.25");
    EXPECT_EQ(read(DbValue::text("  1 ,  -2.5 , x, 0.25 ")), "1 -2.5 0.25");
    EXPECT_EQ(read(DbValue::text("[]")), "absent");
    EXPECT_EQ(read(DbValue::text("[a, b]")), "absent");
    EXPECT_EQ(read(DbValue::text("   ")), "absent");
    EXPECT_EQ(read(DbValue::text("[1")), "absent");
    EXPECT_EQ(read(DbValue::integer(1)), "absent");
}

// A call whose argument is a column is named NAME(column). COUNT with * or with no argument is
// named COUNT(*). Any other argument shows as "...", and a non-call gets the fixed name "kolom".
TEST(ResultNames, TitlesAndPositions) {
    auto call = [](const char* name, std::vector<SqlExpr> args) {
        SqlExpr e;
        e.kind = ExprKind::FunctionCall;
        e.text = name;
        e.kids = std::move(args);
        return e;
    };
    EXPECT_EQ(result_column_name(call("SUM", {SqlExpr::column("price")})), "SUM(price)");
    EXPECT_EQ(result_column_name(call("COUNT", {SqlExpr::wildcard()})), "COUNT(*)");
    EXPECT_EQ(result_column_name(call("COUNT", {})), "COUNT(*)");
    EXPECT_EQ(result_column_name(call("SUM", {SqlExpr::literal(DbValue::integer(2))})), "SUM(...)");
    EXPECT_EQ(result_column_name(SqlExpr::literal(DbValue::integer(5))), "kolom");
    std::vector<std::string> titles = {"id", "price"};
    std::vector<SqlExpr> projection = {SqlExpr::column("x"), SqlExpr::column("y"), SqlExpr::column("z")};
    // Titles are searched first and without regard to case. A name found in no title is looked up
    // among the projection's column names. A name found nowhere, even with both lists empty, gives
    // 0.
    EXPECT_EQ(find_column_index(titles, projection, "PRICE"), 1u);
    EXPECT_EQ(find_column_index(titles, projection, "z"), 2u);
    EXPECT_EQ(find_column_index(titles, projection, "nope"), 0u);
    EXPECT_EQ(find_column_index({}, {}, "a"), 0u);
    // Every name is paired with the type "TEXT".
    EXPECT_EQ(columns_as_text_defs({"a"}), (std::vector<std::pair<std::string, std::string>>{{"a", "TEXT"}}));
}

}  // namespace
}  // namespace tarvo::db
