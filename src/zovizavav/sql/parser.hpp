// The SQL parser: tokens to one statement.  Every reader consumes exactly the
// tokens it understands and stops before the first one that does not continue
// it; `sql_parse_top` then refuses whatever is left before a `;`.
#pragma once

#include <string>
#include <vector>

#include "base/result.hpp"
#include "zovizavav/sql/ast.hpp"
#include "zovizavav/sql/lexer.hpp"

namespace tarvo::db {

// Nesting beyond this many levels (parentheses, CASE, calls, subqueries,
// nested statement runs) is refused with kTooDeep.
inline constexpr int kMaxNesting = 1000;
inline constexpr const char* kTooDeep = "Kueri terlalu dalam bersarang";

struct ParserState {
    const std::vector<SqlToken>& tokens;
    size_t pos = 0;
    int depth = 0;
};

// A statement with its set operations; stops at `;` (consumed) or at the
// first token that continues nothing.
Result<SqlStatement, std::string> sql_parse(ParserState& st);
// One statement without set operations.
Result<SqlStatement, std::string> sql_parse_statement(ParserState& st);
// The whole text's statement: tokens left after it (other than after a `;`)
// are "Token tidak terduga setelah akhir pernyataan: {token}".
Result<SqlStatement, std::string> sql_parse_top(const std::vector<SqlToken>& tokens);

}  // namespace tarvo::db
