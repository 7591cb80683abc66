// Entry of the parser: set operations, dispatch on the first token, and the
// small statements read right here (transactions, VACUUM, ANALYZE, EXPLAIN).
#include <fmt/format.h>

#include "base/stack_guard.hpp"
#include "zovizavav/sql/parser_internal.hpp"

namespace tarvo::db {

namespace parse {

// The counter rises with each Nest, and the flag trips once depth passes 1001. It also trips
// earlier whenever stack_nearly_exhausted reports little stack left, so deep input is refused
// before the native stack runs out.
Nest::Nest(ParserState& st) : st_(st) {
    ++st_.depth;
    // The innermost operand is one level below its last parenthesis.
    too_deep_ = st_.depth > kMaxNesting + 1 || stack_nearly_exhausted();
}

namespace {

// The caller guarantees an Ident at the cursor. Cache commands are tried first, and on a miss the
// cursor has not moved, so the materialized-view words are matched against the same token. The
// error shows the word as written.
PResult parse_command_word(ParserState& st) {
    std::string_view text = peek(st)->text;
    if (std::optional<PResult> cache = parse_cache_command(st)) return std::move(*cache);
    std::string up = upper(text);
    if (up == "SEGAR_TAMPILAN") return parse_refresh_materialized_view(st);
    if (up == "CREATE_MATERIALIZED_VIEW" || up == "BUAT_VIEW_MATERIALISASI" || up == "BUAT_TAMPILAN_MATERIALISASI")
        return parse_create_materialized_view(st);
    if (up == "DROP_MATERIALIZED_VIEW" || up == "BUANG_VIEW_MATERIALISASI") return parse_drop_materialized_view(st);
    return fail(fmt::format("Pernyataan SQL/Perintah tidak didukung di awal kueri: {}", text));
}

// ROLLBACK TO [SAVEPOINT] name, entered after its first token(s).
PResult rollback_to_rest(ParserState& st) {
    // Entered with the cursor past TO. SAVEPOINT is optional, so "ROLLBACK TO s" and "ROLLBACK TO
    // SAVEPOINT s" read alike.
    skip_if(st, Tok::Savepoint);
    const SqlToken* t = peek(st);
    if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama titik simpan setelah ROLLBACK TO");
    ++st.pos;
    return SqlStatement{RollbackToSavepoint{std::string(t->text)}};
}

}  // namespace

}  // namespace parse

using namespace parse;

Result<SqlStatement, std::string> sql_parse_statement(ParserState& st) {
    const SqlToken* t = peek(st);
    if (!t) return fail("Kueri SQL kosong");
    // Statements nest inside statements without an operand between them
    // (EXPLAIN, WITH, views): only the stack bounds those chains.
    if (stack_nearly_exhausted()) return fail(kTooDeep);
    // Readers differ in where they start. parse_create_view, parse_create_index, parse_drop_view
    // and parse_drop_index are entered past CREATE or DROP, while the table and materialized-view
    // readers are handed the CREATE or DROP token itself. A bare VIEW, INDEX or UNIQUE at the
    // start is read as the CREATE form.
    switch (t->kind) {
        case Tok::Select: return parse_select(st);
        case Tok::With: return parse_with(st);
        case Tok::Insert: return parse_insert(st);
        case Tok::InsertOrIgnore: return parse_insert_or_ignore(st);
        case Tok::Update: return parse_update(st);
        case Tok::Delete: return parse_delete(st);
        case Tok::Truncate: return parse_truncate(st);
        case Tok::Create:
            if (next_is(st, Tok::Materialized, 1)) return parse_create_materialized_view(st);
            if (next_is(st, Tok::View, 1)) return ++st.pos, parse_create_view(st);
            if (next_is(st, Tok::Index, 1) || next_is(st, Tok::Unique, 1)) return ++st.pos, parse_create_index(st);
            return parse_create_table(st);
        case Tok::View: return parse_create_view(st);
        case Tok::Index:
        case Tok::Unique: return parse_create_index(st);
        case Tok::Materialized: return parse_create_materialized_view(st);
        case Tok::Drop:
            if (next_is(st, Tok::Materialized, 1)) return parse_drop_materialized_view(st);
            if (next_is(st, Tok::View, 1)) return ++st.pos, parse_drop_view(st);
            if (next_is(st, Tok::Index, 1)) return ++st.pos, parse_drop_index(st);
            return parse_drop_table(st);
        case Tok::DropView: return parse_drop_view(st);
        case Tok::DropIndex: return parse_drop_index(st);
        case Tok::Alter: return parse_alter_table(st);
        case Tok::Refresh: return parse_refresh_materialized_view(st);
        case Tok::Savepoint: return parse_savepoint(st);
        case Tok::Release: return parse_release_savepoint(st);
        case Tok::Show: return parse_show(st);
        // SET at the start of a statement is the cache command; UPDATE's SET is only read inside
        // parse_update.
        case Tok::Set: return sql_parse_cache_set(st);
        // Nothing after BEGIN or COMMIT is read, and a following word is left over for the caller.
        case Tok::Begin: return ++st.pos, SqlStatement{BeginTransaction{}};
        case Tok::Commit: return ++st.pos, SqlStatement{CommitTransaction{}};
        case Tok::Rollback:
            ++st.pos;
            // Both TO and INTO select the savepoint form; any other next token leaves a plain
            // ROLLBACK.
            if (next_is(st, Tok::To) || next_is(st, Tok::Into)) return ++st.pos, rollback_to_rest(st);
            return SqlStatement{RollbackTransaction{}};
        case Tok::RollbackTo: return ++st.pos, rollback_to_rest(st);
        case Tok::Vacuum: {
            ++st.pos;
            VacuumDb v;
            // The table name is optional. Without an Ident, v.table keeps its default and the
            // cursor stays where it is.
            if (next_is(st, Tok::Ident)) v.table = st.tokens[st.pos++].text;
            return SqlStatement{std::move(v)};
        }
        case Tok::Analyze: {
            ++st.pos;
            skip_if(st, Tok::Table);
            AnalyzeTable a;
            if (next_is(st, Tok::Ident)) a.table = st.tokens[st.pos++].text;
            return SqlStatement{std::move(a)};
        }
        case Tok::Explain: {
            ++st.pos;
            // The inner statement comes from sql_parse_statement, not sql_parse, so a following
            // set operation wraps the EXPLAIN. For example, "EXPLAIN SELECT a UNION SELECT b"
            // becomes a Union whose left side is the EXPLAIN.
            bool analyze = skip_if(st, Tok::Analyze);
            SqlStatement inner = TRY(sql_parse_statement(st));
            return SqlStatement{ExplainStatement{StmtBox(std::move(inner)), analyze}};
        }
        case Tok::Ident: return parse_command_word(st);
        default: return fail(fmt::format("Pernyataan SQL tidak didukung di awal kueri: {}", token_debug(*t)));
    }
}

// The statement stays in the result it was read in (returned in place); a set
// operation moves it into its left side.
Result<SqlStatement, std::string> sql_parse(ParserState& st) {
    PResult result = sql_parse_statement(st);
    // Each right side is one statement, so operators group from the left: "A UNION B EXCEPT C"
    // gives Except(Union(A, B), C). A failed right side replaces the result, which ends the loop.
    auto combine = [&](auto make) {
        PResult right = sql_parse_statement(st);
        if (!right) result = std::move(right);
        else result.value() = SqlStatement{make(StmtBox(std::move(result.value())), StmtBox(std::move(right.value())))};
    };
    bool more = true;
    while (more && result) {
        const SqlToken* t = peek(st);
        if (!t) break;
        switch (t->kind) {
            case Tok::Union:
            case Tok::UnionAll: {
                bool all = t->kind == Tok::UnionAll;
                ++st.pos;
                // UNION ALL may arrive as one UnionAll token or as Union followed by ALL.
                if (!all) all = skip_if(st, Tok::All);
                combine([&](StmtBox l, StmtBox r) { return Union{std::move(l), std::move(r), all}; });
                break;
            }
            case Tok::Intersect:
                ++st.pos;
                combine([](StmtBox l, StmtBox r) { return Intersect{std::move(l), std::move(r)}; });
                break;
            case Tok::Except:
                ++st.pos;
                combine([](StmtBox l, StmtBox r) { return Except{std::move(l), std::move(r)}; });
                break;
            case Tok::Semicolon:
                // The `;` is consumed so that sql_parse_top can see it as the token just before
                // the cursor.
                ++st.pos;
                more = false;
                break;
            default: more = false;
        }
    }
    return result;
}

Result<SqlStatement, std::string> sql_parse_top(const std::vector<SqlToken>& tokens) {
    ParserState st{tokens};
    PResult s = sql_parse(st);
    // The pos > 0 test keeps tokens[pos - 1] in range when nothing was consumed, as with an empty
    // list. Tokens after a `;` are not checked: for "SELECT 1; DROP t" only the SELECT is
    // returned, and DROP t goes unread.
    bool after_semicolon = st.pos > 0 && tokens[st.pos - 1].kind == Tok::Semicolon;
    if (s && !after_semicolon && st.pos < tokens.size())
        s = fail(fmt::format("Token tidak terduga setelah akhir pernyataan: {}", token_debug(tokens[st.pos])));
    return s;
}

}  // namespace tarvo::db
