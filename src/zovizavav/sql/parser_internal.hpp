// The token cursor and the readers shared by the parser's files.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "zovizavav/sql/parser.hpp"

namespace tarvo::db::parse {

using PResult = Result<SqlStatement, std::string>;
using EResult = Result<SqlExpr, std::string>;
using SResult = Result<std::string, std::string>;

// The cursor's readers run for nearly every token: always inlined, as the
// compiler left them calls.
[[gnu::always_inline]] inline bool at_end(const ParserState& st) { return st.pos >= st.tokens.size(); }
[[gnu::always_inline]] inline const SqlToken* peek(const ParserState& st, size_t ahead = 0) {
    return st.pos + ahead < st.tokens.size() ? &st.tokens[st.pos + ahead] : nullptr;
}
[[gnu::always_inline]] inline bool next_is(const ParserState& st, Tok k, size_t ahead = 0) {
    const SqlToken* t = peek(st, ahead);
    return t && t->kind == k;
}
// An Ident whose text equals `word` ignoring ASCII case.
inline bool next_is_word(const ParserState& st, std::string_view word, size_t ahead = 0) {
    const SqlToken* t = peek(st, ahead);
    return t && t->kind == Tok::Ident && eq_ignore_ascii_case(t->text, word);
}
[[gnu::always_inline]] inline bool skip_if(ParserState& st, Tok k) {
    if (!next_is(st, k)) return false;
    ++st.pos;
    return true;
}
inline ErrValue<std::string> fail(std::string msg) { return Err(std::move(msg)); }

// Converts to an empty statement of kind S: a result made from it builds the
// statement in its own storage instead of building one and moving it in.
template <class S>
struct EmptyStatement {
    operator SqlStatement() const { return SqlStatement{StatementVariant(std::in_place_type<S>)}; }
};

// A statement of kind S read by `read(S&)` straight into the result handed
// back.  Statements are large (the variant is the size of a SELECT with every
// clause), and moving one from a local into its result and up through the
// readers cost as much as reading it.
template <class S, class Read>
PResult read_in_place(Read read) {
    PResult out{EmptyStatement<S>{}};
    Result<Unit, std::string> done = read(std::get<S>(out.value().v));
    if (!done) out = Err(done.release_error());
    return out;
}

// The number of items in the list whose first item is at the cursor (the
// commas before its closing parenthesis, outside any nested one, plus one),
// counted up to `most`: a list need not read to its end (a text of commas
// fails at its first), so room made from the count stays small.  The look
// ahead stops after a few tokens per item: every nested SELECT counts its own
// list, and a look to the end of a long text at each of its levels would cost
// the text's length times its depth.
inline size_t list_length(const ParserState& st, size_t most) {
    constexpr size_t kTokensPerItem = 16;
    const size_t end = st.pos + std::min(st.tokens.size() - st.pos, most * kTokensPerItem);
    size_t items = 1;
    int depth = 0;
    for (size_t i = st.pos; i < end && items < most; ++i) {
        Tok k = st.tokens[i].kind;
        if (k == Tok::LeftParen) ++depth;
        else if (k == Tok::RightParen && depth-- == 0) break;
        else if (k == Tok::Comma && depth == 0) ++items;
    }
    return items;
}

// Counts one nesting level for as long as it lives.
class Nest {
public:
    explicit Nest(ParserState& st);
    ~Nest() { --st_.depth; }
    bool too_deep() const { return too_deep_; }

private:
    ParserState& st_;
    bool too_deep_;
};

// Expression readers (parser_expr.cpp).
EResult parse_expr(ParserState& st);
EResult parse_additive(ParserState& st);
// The same operand read into `out`, a node fresh from its default constructor.
Result<Unit, std::string> read_additive_in_place(ParserState& st, SqlExpr& out);
EResult parse_primary(ParserState& st);
// The same operand read into `out`, a node fresh from its default constructor.
Result<Unit, std::string> read_primary(ParserState& st, SqlExpr& out);
// A condition (WHERE, HAVING) read into `out`.
Result<Unit, std::string> read_condition(ParserState& st, std::optional<SqlExpr>& out);
SResult parse_column_name(ParserState& st);
// The same name read into `name`.
Result<Unit, std::string> read_column_name(ParserState& st, std::string& name);
// RETURNING ... read into `out`, an empty one; left empty without RETURNING.
Result<Unit, std::string> read_returning(ParserState& st, Returning& out);
std::optional<std::string> parse_alias_name(ParserState& st);

// Statement readers (parser_select.cpp, parser_change.cpp, parser_schema.cpp).
PResult parse_select(ParserState& st);
PResult parse_with(ParserState& st);
PResult parse_insert(ParserState& st);
PResult parse_insert_or_ignore(ParserState& st);
PResult parse_update(ParserState& st);
PResult parse_delete(ParserState& st);
PResult parse_truncate(ParserState& st);
PResult parse_create_table(ParserState& st);
PResult parse_alter_table(ParserState& st);
PResult parse_create_index(ParserState& st);
PResult parse_create_view(ParserState& st);
PResult parse_create_materialized_view(ParserState& st);
PResult parse_refresh_materialized_view(ParserState& st);
PResult parse_drop_materialized_view(ParserState& st);
PResult parse_drop_table(ParserState& st);
PResult parse_drop_view(ParserState& st);
PResult parse_drop_index(ParserState& st);
PResult parse_savepoint(ParserState& st);
PResult parse_release_savepoint(ParserState& st);
PResult parse_show(ParserState& st);

// The cache commands (parser_cache.cpp): the argument reader, SET (also
// entered on the `Set` token), and the parser of a command word when the
// identifier under the cursor is one.
SResult sql_read_cache_arg(ParserState& st);
PResult sql_parse_cache_set(ParserState& st);
std::optional<PResult> parse_cache_command(ParserState& st);

// The literal text of a DEFAULT value: its display text, or "NULL".
std::string default_text(const SqlExpr& e);

}  // namespace tarvo::db::parse
