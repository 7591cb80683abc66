// SELECT and WITH.
//   select -> SELECT [DISTINCT] item {, item} [FROM table [[AS] alias] {join}]
//             {WHERE expr | GROUP BY names | HAVING expr | ORDER BY keys
//              | LIMIT n | OFFSET n}        (each clause once, any order)
//   with   -> WITH name [AS] ( statement ) {, ...} statement
#include "zovizavav/sql/parser_internal.hpp"

namespace tarvo::db::parse {

namespace {

bool is_as_word(const ParserState& st) { return next_is_word(st, "as") || next_is_word(st, "sebagai"); }

// [AS] alias after a table name: an identifier, or after AS an alias word.
std::optional<std::string> table_alias(ParserState& st) {
    // Only an identifier token can begin an alias, so a clause keyword such as WHERE after the
    // table name is never taken as one. The AS word itself must also come as an identifier token.
    if (!next_is(st, Tok::Ident)) return std::nullopt;
    if (is_as_word(st)) ++st.pos;
    return parse_alias_name(st);
}

// Turns a numeric literal into a row count. Zero, negatives and NaN give 0, because `!(x > 0)` is
// true for NaN. Fractions truncate, so 2.9 gives 2. Values at or above 2^64, the double the
// literal rounds to, give UINT64_MAX instead of an out-of-range conversion.
uint64_t to_count(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551615.0) return UINT64_MAX;
    return static_cast<uint64_t>(x);
}

// The join words at the cursor, consumed; nullopt when none starts here.
std::optional<JoinType> join_words(ParserState& st) {
    const SqlToken* t = peek(st);
    if (!t) return std::nullopt;
    auto outer_join = [&](JoinType type) {
        ++st.pos;
        skip_if(st, Tok::Outer);
        skip_if(st, Tok::Join);
        return type;
    };
    // JOIN alone is an inner join, and JOIN LEFT and JOIN RIGHT read as left and right joins.
    // LEFT, RIGHT and FULL take optional OUTER and JOIN words, so a bare LEFT already counts as a
    // join. CROSS takes an optional JOIN.
    switch (t->kind) {
        case Tok::Join:
            ++st.pos;
            if (skip_if(st, Tok::Left)) return JoinType::Left;
            if (skip_if(st, Tok::Right)) return JoinType::Right;
            return JoinType::Inner;
        case Tok::Left: return outer_join(JoinType::Left);
        case Tok::Right: return outer_join(JoinType::Right);
        case Tok::Full: return outer_join(JoinType::FullOuter);
        case Tok::LeftJoin: ++st.pos; return JoinType::Left;
        case Tok::RightJoin: ++st.pos; return JoinType::Right;
        case Tok::Cross:
            ++st.pos;
            skip_if(st, Tok::Join);
            return JoinType::Cross;
        default: break;
    }
    return std::nullopt;
}

// Reads joins until no join words start at the cursor. Every join except CROSS needs ON left =
// right, an equality of two column names.
Result<Unit, std::string> parse_joins(ParserState& st, Select& s) {
    for (;;) {
        std::optional<JoinType> type;
        // INNER must be followed by JOIN; otherwise the loop ends with INNER already consumed.
        if (next_is_word(st, "inner") || next_is_word(st, "dalam")) {
            ++st.pos;
            if (!skip_if(st, Tok::Join)) break;
            type = JoinType::Inner;
        } else {
            type = join_words(st);
        }
        if (!type) break;
        JoinClause j;
        j.join_type = *type;
        const SqlToken* t = peek(st);
        if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama tabel setelah klausa GABUNG / JOIN");
        j.table = t->text;
        ++st.pos;
        j.table_alias = table_alias(st);
        if (j.join_type != JoinType::Cross) {
            if (!skip_if(st, Tok::On)) return fail("Diharapkan kata kunci PADA / ON setelah tabel GABUNG / JOIN");
            j.on_left = TRY(parse_column_name(st));
            if (!skip_if(st, Tok::Equal)) return fail("Diharapkan operator '=' pada klausa PADA / ON");
            j.on_right = TRY(parse_column_name(st));
        }
        s.joins.push_back(std::move(j));
    }
    // s.join keeps a copy of the first join alongside the full list.
    if (!s.joins.empty()) s.join = s.joins.front();
    return Unit{};
}

// Reads the trailing clauses in any order. A clause that already appeared ends the reading without
// error, as does any token that starts no clause, and that token is left for the caller.
Result<Unit, std::string> parse_clauses(ParserState& st, Select& s) {
    bool where = false, having = false, order = false, limit = false, offset = false;
    while (const SqlToken* t = peek(st)) {
        switch (t->kind) {
            case Tok::Where:
                if (where) return Unit{};
                ++st.pos;
                TRY(read_condition(st, s.where_clause));
                where = true;
                break;
            case Tok::Group:
                // GROUP BY tracks whether it was seen by checking if its list is empty, so a GROUP
                // BY with no names does not block a later one.
                if (!s.group_by.empty()) return Unit{};
                ++st.pos;
                skip_if(st, Tok::By);
                if (at_end(st)) break;
                for (;;) {
                    s.group_by.push_back(TRY(parse_column_name(st)));
                    // A comma continues the list only when another token follows it.
                    if (next_is(st, Tok::Comma) && peek(st, 1)) {
                        ++st.pos;
                        continue;
                    }
                    break;
                }
                break;
            case Tok::Having:
                if (having) return Unit{};
                ++st.pos;
                TRY(read_condition(st, s.having));
                having = true;
                break;
            case Tok::Order: {
                if (order) return Unit{};
                ++st.pos;
                skip_if(st, Tok::By);
                // ORDER BY with no identifier after it consumes the words and records nothing.
                if (!next_is(st, Tok::Ident)) break;
                OrderByClause o;
                o.column = TRY(parse_column_name(st));
                // The first key fills column and is_desc, and each further key goes to secondary
                // as (name, descending). ASC is the default.
                if (skip_if(st, Tok::Desc)) o.is_desc = true;
                else skip_if(st, Tok::Asc);
                while (next_is(st, Tok::Comma)) {
                    ++st.pos;
                    if (!next_is(st, Tok::Ident)) break;
                    std::string col = TRY(parse_column_name(st));
                    bool desc = skip_if(st, Tok::Desc);
                    if (!desc) skip_if(st, Tok::Asc);
                    o.secondary.emplace_back(std::move(col), desc);
                }
                s.order_by = std::move(o);
                order = true;
                break;
            }
            case Tok::Limit:
            case Tok::Offset: {
                bool is_limit = t->kind == Tok::Limit;
                if (is_limit ? limit : offset) return Unit{};
                ++st.pos;
                // LIMIT or OFFSET not followed by a number literal consumes the keyword and sets
                // nothing.
                if (!next_is(st, Tok::NumberLit)) break;
                uint64_t n = to_count(st.tokens[st.pos++].number);
                if (is_limit) s.limit = n, limit = true;
                else s.offset = n, offset = true;
                break;
            }
            default: return Unit{};
        }
    }
    return Unit{};
}

// The rest of a SELECT after its keyword.
Result<Unit, std::string> read_select(ParserState& st, Select& s) {
    s.is_distinct = skip_if(st, Tok::Distinct);
    // Rows wider than this grow their list as they are read.
    constexpr size_t kReservedItems = 64;
    if (!at_end(st)) s.columns.reserve(list_length(st, kReservedItems));
    for (;;) {
        // Running out of tokens where an item should start fails, so `SELECT` and `SELECT a,` are
        // errors, while `SELECT a` with no FROM is accepted.
        if (at_end(st)) return fail("Kueri SELECT tidak lengkap, diharapkan DARI / FROM");
        // Each item is read where it stays (a node fresh from its default
        // constructor is the wildcard).
        SqlExpr& item = s.columns.emplace_back();
        if (!skip_if(st, Tok::Asterisk)) TRY(read_additive_in_place(st, item));
        // An alias wraps the item: the expression read becomes the only child of an Alias node,
        // which takes its place in the list. If no alias name follows AS, the AS is consumed and
        // the item stays as read.
        if (is_as_word(st)) {
            ++st.pos;
            if (auto alias = parse_alias_name(st)) {
                SqlExpr a;
                a.kind = ExprKind::Alias;
                a.text = std::move(*alias);
                a.kids.push_back(std::move(item));
                item = std::move(a);
            }
        }
        if (skip_if(st, Tok::Comma)) continue;
        // FROM is optional; without it, reading goes straight to the clauses.
        if (skip_if(st, Tok::From)) {
            const SqlToken* t = peek(st);
            if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama tabel setelah klausul DARI / FROM");
            s.from_table = t->text;
            ++st.pos;
            s.from_alias = table_alias(st);
            TRY(parse_joins(st, s));
        }
        break;
    }
    return parse_clauses(st, s);
}

}  // namespace

// Skips SELECT and lets read_in_place run read_select on the Select it supplies.
PResult parse_select(ParserState& st) {
    ++st.pos;
    return read_in_place<Select>([&](Select& s) { return read_select(st, s); });
}

// Reads WITH name [AS] ( statement ) {, ...} and then the body statement. The CTE queries and the
// body all go through the general statement parser, and each CTE's parentheses are required.
PResult parse_with(ParserState& st) {
    ++st.pos;
    With w;
    for (;;) {
        const SqlToken* t = peek(st);
        if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama CTE setelah WITH / DENGAN");
        std::string name(t->text);
        ++st.pos;
        if (is_as_word(st)) ++st.pos;
        if (!skip_if(st, Tok::LeftParen)) return fail("Diharapkan '(' sebelum kueri CTE");
        SqlStatement q = TRY(sql_parse_statement(st));
        if (!skip_if(st, Tok::RightParen)) return fail("Diharapkan ')' setelah kueri CTE");
        w.ctes.push_back(CteDefinition{std::move(name), StmtBox(std::move(q))});
        if (!skip_if(st, Tok::Comma)) break;
    }
    w.body = StmtBox(TRY(sql_parse_statement(st)));
    return SqlStatement{std::move(w)};
}

}  // namespace tarvo::db::parse
