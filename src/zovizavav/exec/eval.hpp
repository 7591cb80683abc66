// The expression evaluator, value ordering and LIKE: the meaning of SQL
// expressions against one row.  Evaluation makes no error of its own: a
// missing column, an unknown function or a division by zero give NULL; an
// error from a nested evaluation travels up unchanged.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "zovizavav/sql/ast.hpp"
#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

struct QueryEngine;

using ValueResult = Result<DbValue, std::string>;

ValueResult eval_expr(QueryEngine& db, const SqlExpr& e, const Row& row);
Result<bool, std::string> eval_condition(QueryEngine& db, const SqlExpr& e, const Row& row);
// A FunctionCall through the scalar function table: an unknown name, or a
// call with fewer arguments than the function needs, gives NULL.
ValueResult call_scalar_function(QueryEngine& db, const SqlExpr& call, const Row& row);
bool eval_comparison(SqlBinaryOp op, const DbValue& a, const DbValue& b);
// A literal's value, an alias's inner literal, or a bare word as text.
ValueResult expr_to_literal_value(const SqlExpr& e);

// The column lookup of a reference: its exact key, a key ending in ".NAME",
// or the part after the reference's first dot.  The exact key, found in
// most rows, is looked up inline.
const DbValue* lookup_other_column(const Row& row, const SqlExpr& column);
inline const DbValue* lookup_column(const Row& row, const SqlExpr& column) {
    if (const DbValue* v = row.find(column.key)) return v;
    return lookup_other_column(row, column);
}

// -1, 0, 1; NULL and values of unlike kinds compare equal to everything.
int compare_db_values(const DbValue& a, const DbValue& b);
// The Unicode scalar values of a UTF-8 text.
std::vector<char32_t> code_points_of(std::string_view s);
// Unicode white space removed at both ends.
std::string_view trim_unicode_space(std::string_view s);
bool like_match(std::string_view text, std::string_view pattern);
// LIKE over two values: a value that is not a Text reads as the empty text.
bool like_values(const DbValue& text, const DbValue& pattern);
// A Text value read as numbers: "[1, -2.5]" or "1, -2.5"; pieces that do not
// read are skipped; nullopt when no number reads.
std::optional<std::vector<float>> parse_vector_text(const DbValue& v);

}  // namespace tarvo::db
