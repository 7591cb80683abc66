// Expression readers, one per precedence level (lowest first):
//   expr           -> and { OR and }
//   and            -> comparison { AND comparison }
//   comparison     -> additive [ cmp additive | [NOT] LIKE additive
//                     | [NOT] BETWEEN additive AND additive | [NOT] IN (...)
//                     | IS [NOT] NULL | NOT NULL ]
//   additive       -> multiplicative { (+|-) multiplicative }
//   multiplicative -> primary { (*|/) primary }
// There is no unary operator; a parenthesised expression is its inner node.
#include <cmath>

#include <fmt/format.h>

#include "zovizavav/sql/parser_internal.hpp"

namespace tarvo::db::parse {

namespace {

using Read = Result<Unit, std::string>;

// The levels call one another in a cycle (comparison reads additive operands, and primary reads
// whole expressions inside parentheses), so each reader is declared before any of them is defined.
Read read_and(ParserState& st, SqlExpr& out);
Read read_comparison(ParserState& st, SqlExpr& out);
Read read_additive(ParserState& st, SqlExpr& out);
Read read_multiplicative(ParserState& st, SqlExpr& out);

// An operand read by `read` straight into the result handed back.
template <class Reader>
EResult read_to_result(ParserState& st, Reader read) {
    // The result starts out holding an empty node and the reader fills that node inside the result
    // itself; on failure the whole result is replaced by the reader's error, so a half-read node
    // is never handed back.
    EResult out{SqlExpr{}};
    Read done = read(st, out.value());
    if (!done) out = Err(done.release_error());
    return out;
}

// Turns `left` into the node `left op right` and hands back the place of its
// right operand, a fresh node for the caller to read into: the operand is
// read where it stays instead of being moved in after.
SqlExpr& binary_into(SqlExpr& left, SqlBinaryOp op) {
    // Space for both operands is reserved before the left one goes in, so adding the right one
    // never moves the left.
    std::vector<SqlExpr> kids;
    kids.reserve(2);
    kids.push_back(std::move(left));
    // `left` is reset to a default node after the move, so no field of the old operand (negated,
    // text, stmt) stays on the new Binary node.
    left = SqlExpr{};
    left.kind = ExprKind::Binary;
    left.op = op;
    left.kids = std::move(kids);
    // The reference stays valid only until `left` is changed again; binary_level reads into it
    // before its next call to binary_into, which then moves the finished node down.
    return left.kids.emplace_back();
}

// `out` as the literal holding `payload` (a null, boolean, integer, float or
// text), its value built in place.
template <class T>
void literal_in_place(SqlExpr& out, T&& payload) {
    out.kind = ExprKind::Literal;
    // The variant alternative is the payload's decayed type, so a `std::string&&` or a `bool`
    // lands in the matching alternative rather than in a reference type.
    out.value.v.emplace<std::decay_t<T>>(std::forward<T>(payload));
}

// One left-associative level: operands from `next`, operators from `ops`.
// Each level reads into the node its caller holds: most levels find no
// operator of their own, and handing the large expression up from level to
// level cost more than the parsing.
//
// Each operator puts the chain read so far one level deeper in the tree, and
// everything that walks the tree (evaluation, the subquery search, its
// destruction) recurses through it, so the chain counts as nesting: a long
// run of operators is refused with kTooDeep like a long run of parentheses.
template <class Next, class Ops>
Read binary_level(ParserState& st, SqlExpr& out, Next next, Ops ops) {
    // The first operand goes straight into `out`; when no operator follows, `out` is just that
    // operand, with no extra node around it.
    TRY(next(st, out));
    // Restores the depth held before the chain on every way out of the loop, including an early
    // error return from TRY, so depth added per operator lasts only as long as this chain.
    struct ChainDepth {
        ParserState& st;
        const int outer = st.depth;
        ~ChainDepth() { st.depth = outer; }
    } chain{st};
    // Worked case for `a + b + c`: a is read into out; `+` turns out into Add(a, _) and b is read
    // into its right side; the second `+` gives Add(Add(a, b), _) and c is read, raising st.depth
    // by 2 until the chain ends.
    while (const SqlToken* t = peek(st)) {
        std::optional<SqlBinaryOp> op = ops(t->kind);
        if (!op) break;
        ++st.pos;
        // Counted before the right operand is read, so a long chain reaches the depth limit in
        // read_primary's nesting check just as deep parentheses do.
        ++st.depth;
        TRY(next(st, binary_into(out, *op)));
    }
    return Unit{};
}

// OR binds loosest: `a AND b OR c` gives Or(And(a, b), c), because each operand here is a whole
// AND chain.
Read read_expr(ParserState& st, SqlExpr& out) {
    return binary_level(st, out, read_and, [](Tok k) -> std::optional<SqlBinaryOp> {
        if (k == Tok::Or) return SqlBinaryOp::Or;
        return std::nullopt;
    });
}

Read read_and(ParserState& st, SqlExpr& out) {
    return binary_level(st, out, read_comparison, [](Tok k) -> std::optional<SqlBinaryOp> {
        if (k == Tok::And) return SqlBinaryOp::And;
        return std::nullopt;
    });
}

Read read_additive(ParserState& st, SqlExpr& out) {
    return binary_level(st, out, read_multiplicative, [](Tok k) -> std::optional<SqlBinaryOp> {
        if (k == Tok::Plus) return SqlBinaryOp::Add;
        if (k == Tok::Minus) return SqlBinaryOp::Sub;
        return std::nullopt;
    });
}

Read read_multiplicative(ParserState& st, SqlExpr& out) {
    return binary_level(st, out, read_primary, [](Tok k) -> std::optional<SqlBinaryOp> {
        if (k == Tok::Asterisk) return SqlBinaryOp::Mul;
        if (k == Tok::Slash) return SqlBinaryOp::Div;
        return std::nullopt;
    });
}

// ( subquery ) or ( item, ... ) after IN, with its messages.
EResult parse_in_rest(ParserState& st, SqlExpr left, bool negated) {
    // After IN, `(` is required; a SELECT right after it makes a subquery test, anything else
    // makes a value list.
    if (!skip_if(st, Tok::LeftParen))
        return fail(negated ? "Diharapkan '(' setelah NOT IN / BUKAN DI_DALAM"
                            : "Diharapkan '(' setelah kata kunci IN / DI_DALAM");
    SqlExpr e;
    e.negated = negated;
    if (next_is(st, Tok::Select)) {
        // sql_parse reads the whole inner statement and leaves the cursor on the token after it,
        // which must be the closing parenthesis.
        SqlStatement q = TRY(sql_parse(st));
        if (!skip_if(st, Tok::RightParen))
            return fail(negated ? "Diharapkan ')' penutup setelah subkueri NOT IN"
                                : "Diharapkan ')' penutup setelah subkueri IN");
        e.kind = ExprKind::InSubquery;
        e.kids.push_back(std::move(left));
        e.stmt = StmtBox(std::move(q));
        return e;
    }
    // kids[0] is the tested operand and every later kid is a list item, so `x IN (1, 2)` gives
    // kids [x, 1, 2] and `x IN ()` gives kids [x] alone.
    e.kind = ExprKind::InList;
    e.kids.push_back(std::move(left));
    while (!at_end(st)) {
        if (skip_if(st, Tok::RightParen)) break;
        // Items are read at the additive level, so an item holding a comparison, AND or OR has to
        // be in parentheses, which read_primary reads as a whole expression.
        e.kids.push_back(TRY(parse_additive(st)));
        if (at_end(st)) break;
        if (skip_if(st, Tok::Comma)) continue;
        skip_if(st, Tok::RightParen);
        break;
    }
    return e;
}

EResult parse_between_rest(ParserState& st, SqlExpr left, bool negated) {
    // The bounds are read at the additive level so that the AND between them is not taken as a
    // logical AND: `a BETWEEN 1 AND 2 AND b` gives Between(a, 1, 2), and the second AND is left
    // for read_and.
    SqlExpr low = TRY(parse_additive(st));
    if (!skip_if(st, Tok::And)) return fail("Diharapkan kata kunci DAN / AND pada klausa BETWEEN / ANTARA");
    SqlExpr high = TRY(parse_additive(st));
    SqlExpr e;
    e.kind = ExprKind::Between;
    e.negated = negated;
    e.kids.push_back(std::move(left));
    e.kids.push_back(std::move(low));
    e.kids.push_back(std::move(high));
    return e;
}

// One kid, the tested operand; negated marks IS NOT NULL, and also the bare `x NOT NULL` form.
SqlExpr is_null(SqlExpr left, bool negated) {
    SqlExpr e;
    e.kind = ExprKind::IsNull;
    e.negated = negated;
    e.kids.push_back(std::move(left));
    return e;
}

// Only the six comparison tokens map to operators; LIKE, IN, BETWEEN and IS are handled by
// comparison_rest itself.
std::optional<SqlBinaryOp> comparison_op(Tok k) {
    switch (k) {
        case Tok::Equal: return SqlBinaryOp::Eq;
        case Tok::NotEqual: return SqlBinaryOp::Neq;
        case Tok::GreaterThan: return SqlBinaryOp::Gt;
        case Tok::LessThan: return SqlBinaryOp::Lt;
        case Tok::GreaterEqual: return SqlBinaryOp::Gte;
        case Tok::LessEqual: return SqlBinaryOp::Lte;
        default: return std::nullopt;
    }
}

// What may follow a comparison's left operand, read into `left` (which
// becomes the new node's first operand); the operand alone when nothing does.
Result<Unit, std::string> comparison_rest(ParserState& st, SqlExpr& left) {
    // At most one comparison follows an operand; after it the function returns, so a second
    // operator such as the `= c` in `a = b = c` is left for the caller.
    const SqlToken* t = peek(st);
    if (!t) return Unit{};
    switch (t->kind) {
        // NOT is looked at together with the token after it; both are consumed only when that
        // token is NULL, LIKE, BETWEEN or IN.
        case Tok::Not: {
            const SqlToken* after = peek(st, 1);
            if (!after) return Unit{};
            switch (after->kind) {
                case Tok::Null: st.pos += 2; left = is_null(std::move(left), true); return Unit{};
                case Tok::Like: {
                    st.pos += 2;
                    return read_additive(st, binary_into(left, SqlBinaryOp::NotLike));
                }
                case Tok::Between:
                    st.pos += 2;
                    left = TRY(parse_between_rest(st, std::move(left), true));
                    return Unit{};
                case Tok::In:
                    st.pos += 2;
                    left = TRY(parse_in_rest(st, std::move(left), true));
                    return Unit{};
                // Any other token after NOT leaves the cursor on NOT and `left` unchanged.
                default: return Unit{};
            }
        }
        case Tok::Like: {
            ++st.pos;
            // The pattern is read in place as the right operand of a Like node whose left operand
            // is the value read before.
            return read_additive(st, binary_into(left, SqlBinaryOp::Like));
        }
        case Tok::Between: ++st.pos; left = TRY(parse_between_rest(st, std::move(left), false)); return Unit{};
        case Tok::In: ++st.pos; left = TRY(parse_in_rest(st, std::move(left), false)); return Unit{};
        case Tok::Is: {
            ++st.pos;
            // IS must be followed by NULL, with an optional NOT in between; any other word after
            // IS is an error instead of being left to the caller.
            bool negated = skip_if(st, Tok::Not);
            if (!skip_if(st, Tok::Null)) return fail("Diharapkan kata kunci NULL / NIHIL setelah IS / ADALAH");
            left = is_null(std::move(left), negated);
            return Unit{};
        }
        default: break;
    }
    // No keyword matched, so only a plain comparison operator can still extend `left`; for any
    // other token `left` stays as it is.
    std::optional<SqlBinaryOp> op = comparison_op(t->kind);
    if (!op) return Unit{};
    ++st.pos;
    return read_additive(st, binary_into(left, *op));
}

// The comparison at the cursor when it is a one-token operand (a name or a
// literal) then a comparison operator: that operand is all its left side
// reads, so the node is built with both operands read in place.
std::optional<SqlBinaryOp> simple_comparison(const ParserState& st) {
    // Looks two tokens ahead without moving the cursor: `id = 5` gives Eq, while `f(x) = 1`, `t.c
    // = 1` and `1 + 2 = 3` give nothing, because their second token is not a comparison operator.
    const SqlToken* operand = peek(st);
    const SqlToken* after = peek(st, 1);
    if (!operand || !after) return std::nullopt;
    switch (operand->kind) {
        case Tok::Ident:
        case Tok::NumberLit:
        case Tok::StringLit:
        case Tok::BooleanLit:
        case Tok::Null: return comparison_op(after->kind);
        default: return std::nullopt;
    }
}

Read read_comparison(ParserState& st, SqlExpr& out) {
    // Fast path: the one-token left side is read by read_primary straight into kids[0], so the
    // additive and multiplicative levels are skipped for it.
    if (std::optional<SqlBinaryOp> op = simple_comparison(st)) {
        out.kind = ExprKind::Binary;
        out.op = *op;
        out.kids.reserve(2);
        TRY(read_primary(st, out.kids.emplace_back()));
        // Skips the comparison operator that simple_comparison already checked.
        ++st.pos;
        return read_additive(st, out.kids.emplace_back());
    }
    // General path: the operand is read into `out`, and comparison_rest may then wrap it in a
    // comparison, LIKE, BETWEEN, IN or IS node.
    TRY(read_additive(st, out));
    return comparison_rest(st, out);
}

// The window after OVER, for the call `name(args)`.
EResult parse_over_clause(ParserState& st, std::string name, std::vector<SqlExpr> args) {
    if (!skip_if(st, Tok::LeftParen)) return fail("Diharapkan '(' setelah klausa OVER / LEWAT");
    SqlExpr w;
    w.kind = ExprKind::WindowFunction;
    w.text = std::move(name);
    w.kids = std::move(args);
    // The loop accepts PARTITION BY and ORDER BY in either order and returns on `)`; PARTITION
    // takes one column, and a comma after that column ends the loop, which then reaches the error
    // below.
    while (const SqlToken* t = peek(st)) {
        if (t->kind == Tok::Partition) {
            ++st.pos;
            skip_if(st, Tok::By);
            w.partition_by = TRY(parse_column_name(st));
            if (next_is(st, Tok::Comma)) break;
        } else if (t->kind == Tok::Order) {
            ++st.pos;
            skip_if(st, Tok::By);
            OrderByClause o;
            o.column = TRY(parse_column_name(st));
            if (skip_if(st, Tok::Desc)) o.is_desc = true;
            else skip_if(st, Tok::Asc);
            // After a comma, only a name, VALUES or KEY token starts another ORDER BY column; any
            // other token ends the list with the comma already consumed.
            while (skip_if(st, Tok::Comma)) {
                if (!(next_is(st, Tok::Ident) || next_is(st, Tok::Values) || next_is(st, Tok::Key))) break;
                std::string col = TRY(parse_column_name(st));
                bool desc = skip_if(st, Tok::Desc);
                if (!desc) skip_if(st, Tok::Asc);
                o.secondary.emplace_back(std::move(col), desc);
            }
            w.order_by = std::move(o);
        } else if (t->kind == Tok::RightParen) {
            ++st.pos;
            return w;
        } else {
            break;
        }
    }
    // Reached on end of input or on any token that is not PARTITION, ORDER or `)`.
    return fail("Diharapkan ')' penutup klausa OVER / LEWAT");
}

EResult finish_call(ParserState& st, std::string name, std::vector<SqlExpr> args) {
    // With OVER the call becomes a WindowFunction that keeps its name and arguments; otherwise it
    // is a plain FunctionCall with the arguments as its kids.
    if (skip_if(st, Tok::Over)) return parse_over_clause(st, std::move(name), std::move(args));
    SqlExpr e;
    e.kind = ExprKind::FunctionCall;
    e.text = std::move(name);
    e.kids = std::move(args);
    return e;
}

EResult parse_aggregate(ParserState& st, const char* name) {
    // Skips the aggregate's keyword token, which read_primary matched.
    ++st.pos;
    if (!skip_if(st, Tok::LeftParen)) return fail("Diharapkan '(' setelah fungsi agregat");
    std::vector<SqlExpr> args;
    // An aggregate takes at most one argument: `COUNT(*)` gives the wildcard, `COUNT()` gives
    // none, and anything else is one full expression; the closing parenthesis is skipped only when
    // it is present.
    if (skip_if(st, Tok::Asterisk)) args.push_back(SqlExpr::wildcard());
    else if (!at_end(st) && !next_is(st, Tok::RightParen)) args.push_back(TRY(parse_expr(st)));
    skip_if(st, Tok::RightParen);
    return finish_call(st, name, std::move(args));
}

// Only the form with a condition after each WHEN is read: a token other than WHEN right after CASE
// fails with the no-branch message.
EResult parse_case(ParserState& st) {
    ++st.pos;
    SqlExpr e;
    e.kind = ExprKind::Case;
    size_t pairs = 0;
    for (;;) {
        // Kids hold condition, result pairs in order, then the ELSE value last: `CASE WHEN a THEN
        // 1 WHEN b THEN 2 ELSE 3 END` gives [a, 1, b, 2, 3] with has_else set.
        if (skip_if(st, Tok::When)) {
            SqlExpr cond = TRY(parse_expr(st));
            if (!skip_if(st, Tok::Then)) return fail("Diharapkan MAKA / THEN setelah kondisi KETIKA / WHEN");
            SqlExpr result = TRY(parse_expr(st));
            e.kids.push_back(std::move(cond));
            e.kids.push_back(std::move(result));
            ++pairs;
            continue;
        }
        if (pairs == 0) return fail("Klausul KASUS / CASE harus memiliki minimal satu cabang KETIKA / WHEN");
        if (skip_if(st, Tok::Else)) {
            e.kids.push_back(TRY(parse_expr(st)));
            e.has_else = true;
        }
        if (!skip_if(st, Tok::End)) return fail("Diharapkan kata kunci SELESAI / END untuk menutup KASUS / CASE");
        return e;
    }
}

// The function a word written without parentheses calls (NOW, CURRENT_DATE),
// or null.  Only words of those lengths are compared: most words are names.
const char* fixed_call_name(std::string_view word) {
    // The switch on length lets most names skip all the comparisons: the 3- and 8-letter words
    // share one case, the 12- and 16-letter words another.
    switch (word.size()) {
        case 3:
        case 8:
            if (eq_ignore_ascii_case(word, "now") || eq_ignore_ascii_case(word, "sekarang")) return "NOW";
            if (eq_ignore_ascii_case(word, "hari_ini")) return "CURRENT_DATE";
            return nullptr;
        case 12:
        case 16:
            if (eq_ignore_ascii_case(word, "current_date") || eq_ignore_ascii_case(word, "tanggal_sekarang"))
                return "CURRENT_DATE";
            return nullptr;
        default: return nullptr;
    }
}

// A call, CAST, a fixed call (NOW, CURRENT_DATE) or a column name, into
// `out`; a column name is made in place.
Result<Unit, std::string> read_identifier_form(ParserState& st, SqlExpr& out) {
    // The caller, read_primary, has already seen an Ident at the cursor; the reference stays valid
    // as the cursor moves, since the token list itself is not changed.
    const SqlToken& t = st.tokens[st.pos];
    bool call = next_is(st, Tok::LeftParen, 1);
    if (call && (eq_ignore_ascii_case(t.text, "cast") || eq_ignore_ascii_case(t.text, "konversi") ||
                 eq_ignore_ascii_case(t.text, "ubah_tipe"))) {
        // Skips both the CAST word and its `(`; an AS word or the INTO token may stand between the
        // operand and the target type.
        st.pos += 2;
        SqlExpr operand = TRY(parse_expr(st));
        if (next_is_word(st, "as") || next_is_word(st, "sebagai") || next_is(st, Tok::Into)) ++st.pos;
        const SqlToken* ty = peek(st);
        std::string type;
        // The target type is an identifier's text, or the fixed text "TYPE" for the Type token; it
        // is stored as a text literal in the second kid.
        if (ty && ty->kind == Tok::Ident) type = ty->text;
        else if (ty && ty->kind == Tok::Type) type = "TYPE";
        else return fail("Diharapkan tipe target pada CAST / KONVERSI");
        ++st.pos;
        skip_if(st, Tok::RightParen);
        out.kind = ExprKind::FunctionCall;
        out.text = "CAST";
        out.kids.push_back(std::move(operand));
        out.kids.push_back(SqlExpr::literal(DbValue::text(std::move(type))));
        return Unit{};
    }
    if (call) {
        // A call's name is kept upper-cased.
        std::string name = upper(t.text);
        st.pos += 2;
        std::vector<SqlExpr> args;
        // Arguments are `*` or full expressions separated by commas; a token that is neither a
        // comma nor `)` after an argument ends the list with that token left in place.
        while (!at_end(st)) {
            if (skip_if(st, Tok::Asterisk)) {
                args.push_back(SqlExpr::wildcard());
            } else if (skip_if(st, Tok::RightParen)) {
                break;
            } else {
                args.push_back(TRY(parse_expr(st)));
            }
            if (at_end(st)) break;
            if (skip_if(st, Tok::Comma)) continue;
            skip_if(st, Tok::RightParen);
            break;
        }
        out = TRY(finish_call(st, std::move(name), std::move(args)));
        return Unit{};
    }
    // Only a word with no `(` after it can be a fixed call, which gets a FunctionCall node with no
    // kids.
    if (const char* name = fixed_call_name(t.text)) {
        ++st.pos;
        out.kind = ExprKind::FunctionCall;
        out.text = name;
        return Unit{};
    }
    // Anything else is a column name, possibly qualified as `t.c`.
    TRY(read_column_name(st, out.text));
    out.become_column();
    return Unit{};
}

}  // namespace

// parse_expr is read_expr with its node held inside the returned result.
EResult parse_expr(ParserState& st) { return read_to_result(st, read_expr); }

Result<Unit, std::string> read_condition(ParserState& st, std::optional<SqlExpr>& out) {
    // emplace replaces any earlier condition with a fresh node, which the readers expect to be
    // handed.
    return read_expr(st, out.emplace());
}

EResult parse_additive(ParserState& st) { return read_to_result(st, read_additive); }

Result<Unit, std::string> read_additive_in_place(ParserState& st, SqlExpr& out) { return read_additive(st, out); }

EResult parse_primary(ParserState& st) { return read_to_result(st, read_primary); }

// Literals and column names, the operands of nearly every statement, are
// made in place; the other forms are read whole and moved in.
Result<Unit, std::string> read_primary(ParserState& st, SqlExpr& out) {
    // Empty input here is an error rather than an empty node.
    const SqlToken* t = peek(st);
    if (!t) return fail("Ekspresi tidak lengkap");
    // Every nesting (parentheses, CASE, calls, subqueries) passes here once.
    Nest nest(st);
    if (nest.too_deep()) return fail(kTooDeep);
    switch (t->kind) {
        case Tok::Null: ++st.pos; literal_in_place(out, std::monostate{}); return Unit{};
        case Tok::StringLit: ++st.pos; literal_in_place(out, std::string(t->text)); return Unit{};
        case Tok::NumberLit: {
            ++st.pos;
            // A whole number becomes an integer literal and any other number stays a double: 3.0
            // gives integer 3, 2.5 stays 2.5; NaN and infinities give a NaN difference and also
            // stay doubles.
            double x = t->number;
            if (x - std::trunc(x) == 0) literal_in_place(out, saturate_to_i64(x));
            else literal_in_place(out, x);
            return Unit{};
        }
        case Tok::BooleanLit: ++st.pos; literal_in_place(out, t->boolean); return Unit{};
        // The `*` token is consumed and `out` stays as it was handed in.
        case Tok::Asterisk: ++st.pos; return Unit{};
        case Tok::Case: out = TRY(parse_case(st)); return Unit{};
        case Tok::Count: out = TRY(parse_aggregate(st, "COUNT")); return Unit{};
        case Tok::Sum: out = TRY(parse_aggregate(st, "SUM")); return Unit{};
        case Tok::Avg: out = TRY(parse_aggregate(st, "AVG")); return Unit{};
        case Tok::Min: out = TRY(parse_aggregate(st, "MIN")); return Unit{};
        case Tok::Max: out = TRY(parse_aggregate(st, "MAX")); return Unit{};
        // A parenthesised SELECT is a Subquery node; any other parenthesised expression replaces
        // `out` itself, with no node for the parentheses.
        case Tok::LeftParen: {
            ++st.pos;
            if (next_is(st, Tok::Select)) {
                SqlStatement q = TRY(sql_parse(st));
                if (!skip_if(st, Tok::RightParen)) return fail("Diharapkan tanda ')' penutup setelah subkueri");
                out.kind = ExprKind::Subquery;
                out.stmt = StmtBox(std::move(q));
                return Unit{};
            }
            out = TRY(parse_expr(st));
            if (!skip_if(st, Tok::RightParen)) return fail("Diharapkan tanda ')' penutup");
            return Unit{};
        }
        case Tok::Ident: return read_identifier_form(st, out);
        // A VALUES token is taken as a column name, through the keyword mapping in
        // read_column_name.
        case Tok::Values:
            TRY(read_column_name(st, out.text));
            out.become_column();
            return Unit{};
        default: return fail("Token ekspresi tidak didukung: " + token_debug(*t));
    }
}

Result<Unit, std::string> read_column_name(ParserState& st, std::string& name) {
    // Keyword tokens allowed as column names are turned into fixed lower-case words, since such
    // tokens are matched by kind here rather than by their text.
    auto keyword_name = [](const SqlToken& t) -> const char* {
        switch (t.kind) {
            case Tok::Values: return "nilai";
            case Tok::Count: return "total";
            case Tok::Sum: return "jumlah";
            case Tok::Avg: return "rata";
            case Tok::Min: return "min";
            case Tok::Max: return "max";
            case Tok::View: return "tampilan";
            case Tok::Index: return "indeks";
            case Tok::Column: return "kolom";
            case Tok::Key: return "kunci";
            default: return nullptr;
        }
    };
    const SqlToken* t = peek(st);
    if (!t) return fail("Diharapkan nama kolom");
    if (t->kind == Tok::Ident) name = t->text;
    else if (const char* w = keyword_name(*t)) name = w;
    else return fail("Diharapkan nama kolom");
    ++st.pos;
    // A single qualifier is allowed: the tokens `orders`, `.`, `id` give "orders.id"; after the
    // dot only a name, VALUES or KEY token is accepted.
    if (skip_if(st, Tok::Dot)) {
        const SqlToken* second = peek(st);
        if (!second) return fail("Diharapkan nama kolom setelah '.'");
        name += '.';
        if (second->kind == Tok::Ident) name += second->text;
        else if (second->kind == Tok::Values) name += "nilai";
        else if (second->kind == Tok::Key) name += "kunci";
        else return fail("Diharapkan nama kolom setelah '.'");
        ++st.pos;
    }
    return Unit{};
}

SResult parse_column_name(ParserState& st) {
    std::string name;
    TRY(read_column_name(st, name));
    return name;
}

Result<Unit, std::string> read_returning(ParserState& st, Returning& out) {
    // Without RETURNING, `out` is left as it was handed in, which the header requires to be empty.
    if (!skip_if(st, Tok::Returning)) return Unit{};
    std::vector<SqlExpr>& items = out.emplace();
    while (!at_end(st)) {
        if (skip_if(st, Tok::Asterisk)) items.push_back(SqlExpr::wildcard());
        else items.push_back(TRY(parse_expr(st)));
        // A comma is consumed only when another token follows it, so a comma at the very end of
        // the input is left in place.
        if (next_is(st, Tok::Comma) && peek(st, 1)) {
            ++st.pos;
            continue;
        }
        break;
    }
    return Unit{};
}

// Consumes one token when it returns a name and none otherwise; keyword tokens are mapped to fixed
// words so that they can also serve as alias names.
std::optional<std::string> parse_alias_name(ParserState& st) {
    const SqlToken* t = peek(st);
    if (!t) return std::nullopt;
    const char* word = nullptr;
    switch (t->kind) {
        case Tok::Ident: ++st.pos; return std::string(t->text);
        case Tok::Where: word = "where"; break;
        case Tok::Values: word = "nilai"; break;
        case Tok::Set: word = "atur"; break;
        case Tok::Group: word = "group"; break;
        case Tok::Order: word = "order"; break;
        case Tok::Limit: word = "limit"; break;
        case Tok::Offset: word = "offset"; break;
        case Tok::Having: word = "having"; break;
        case Tok::Distinct: word = "distinct"; break;
        case Tok::Case: word = "case"; break;
        case Tok::When: word = "when"; break;
        case Tok::Then: word = "then"; break;
        case Tok::Else: word = "else"; break;
        case Tok::End: word = "end"; break;
        case Tok::Union: word = "gabungan"; break;
        case Tok::UnionAll: word = "gabungan_semua"; break;
        case Tok::All: word = "all"; break;
        case Tok::Left: word = "left"; break;
        case Tok::Right: word = "right"; break;
        case Tok::Outer: word = "outer"; break;
        case Tok::Count: word = "count"; break;
        case Tok::Sum: word = "sum"; break;
        case Tok::Avg: word = "avg"; break;
        case Tok::Min: word = "min"; break;
        case Tok::Max: word = "max"; break;
        case Tok::With: word = "dengan"; break;
        case Tok::Over: word = "lewat"; break;
        case Tok::Partition: word = "partisi"; break;
        case Tok::View: word = "tampilan"; break;
        case Tok::Index: word = "indeks"; break;
        case Tok::Alter: word = "ubah"; break;
        case Tok::Add: word = "tambah"; break;
        case Tok::Column: word = "kolom"; break;
        case Tok::Savepoint: word = "titik_simpan"; break;
        case Tok::Release: word = "lepas"; break;
        case Tok::To: word = "ke"; break;
        case Tok::Foreign: word = "asing"; break;
        case Tok::Key: word = "kunci"; break;
        case Tok::References: word = "referensi"; break;
        case Tok::Cascade: word = "kaskade"; break;
        default: return std::nullopt;
    }
    // Moves the cursor past the keyword token whose word was chosen above.
    ++st.pos;
    return std::string(word);
}

std::string default_text(const SqlExpr& e) {
    // Only a literal has display text; every other kind of expression gives the text "NULL".
    if (e.kind == ExprKind::Literal) return db_value_to_display_string(e.value);
    return "NULL";
}

}  // namespace tarvo::db::parse
