// Expression evaluation over one row, the one ordering of database values,
// and LIKE patterns.
#include "zovizavav/exec/eval.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <vector>

#include "base/stack_guard.hpp"
#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "zovizavav/sql/parser.hpp"

namespace tarvo::db {

namespace {

// A bool stands for itself, and any other non-null value counts as true, so integer 0 and empty
// text are true here.
bool truth(const DbValue& v) {
    if (v.is_bool()) return v.as_bool();
    return !v.is_null();
}

// Only integers and floats widen into `out`; for any other value it returns false and leaves `out`
// untouched.
bool as_double(const DbValue& v, double& out) {
    if (v.is_int()) return out = static_cast<double>(v.as_int()), true;
    if (v.is_float()) return out = v.as_float(), true;
    return false;
}

// Division always goes through doubles and gives null on a zero divisor or a non-numeric side. A
// whole quotient comes back as an integer and any other quotient as a float: 6/3 gives integer 2,
// while 7/2 gives float 3.5 rather than a truncated 3.
DbValue arithmetic(SqlBinaryOp op, const DbValue& l, const DbValue& r) {
    if (op == SqlBinaryOp::Div) {
        double rd, ld;
        if (!as_double(r, rd) || rd == 0 || !as_double(l, ld)) return DbValue::null();
        double q = ld / rd;
        if (q - std::trunc(q) == 0) return DbValue::integer(saturate_to_i64(q));
        return DbValue::floating(q);
    }
    // Unsigned arithmetic gives the wraparound without signed overflow. Any op other than Add or
    // Sub is treated as Mul, since Div has already returned above.
    if (l.is_int() && r.is_int()) {
        // Integer arithmetic wraps around (two's complement).
        auto a = static_cast<uint64_t>(l.as_int()), b = static_cast<uint64_t>(r.as_int());
        uint64_t x = op == SqlBinaryOp::Add ? a + b : op == SqlBinaryOp::Sub ? a - b : a * b;
        return DbValue::integer(static_cast<int64_t>(x));
    }
    // A mix of integer and float becomes float; any other pair (text, null, bool) gives null.
    if ((l.is_int() || l.is_float()) && (r.is_int() || r.is_float()) && (l.is_float() || r.is_float())) {
        double a, b;
        as_double(l, a);
        as_double(r, b);
        return DbValue::floating(op == SqlBinaryOp::Add ? a + b : op == SqlBinaryOp::Sub ? a - b : a * b);
    }
    return DbValue::null();
}

// The static empty string lets the returned reference stay valid for non-text values.
const std::string& text_or_empty(const DbValue& v) {
    static const std::string kEmpty;
    return v.is_text() ? v.as_text() : kEmpty;
}

ValueResult too_deep() { return Err(std::string(kTooDeep)); }

}  // namespace

// A row without the reference's exact key.
const DbValue* lookup_other_column(const Row& row, const SqlExpr& column) {
    const std::string& N = symbol_name(column.key);
    for (const auto& [k, v] : row.fields) {
        const std::string& key = symbol_name(k);
        // A key such as "U.ID" matches reference key "ID": the key must be longer, end in the
        // name, and have a dot just before that ending. The first such field in the row's order
        // wins.
        if (key.size() > N.size() && key[key.size() - N.size() - 1] == '.' &&
            key.compare(key.size() - N.size(), N.size(), N) == 0)
            return &v;
    }
    // A qualified reference such as "U.ID" that matched no field falls back to its bare column
    // name "ID".
    size_t dot = N.find('.');
    if (dot != std::string::npos) return row.find(column_key(std::string_view(N).substr(dot + 1)));
    return nullptr;
}

// Eq and Neq use db_value_eq. Ordered comparisons take int with int, text with text (bytewise), or
// numbers when at least one side is a float. Any other pairing, a null or a NaN makes all four
// false, so 2 < '3' is false while 2 < 2.5 is true.
bool eval_comparison(SqlBinaryOp op, const DbValue& a, const DbValue& b) {
    switch (op) {
        case SqlBinaryOp::Eq: return db_value_eq(a, b);
        case SqlBinaryOp::Neq: return !db_value_eq(a, b);
        case SqlBinaryOp::Gt:
        case SqlBinaryOp::Lt:
        case SqlBinaryOp::Gte:
        case SqlBinaryOp::Lte: {
            int c;
            if (a.is_int() && b.is_int()) {
                c = a.as_int() < b.as_int() ? -1 : a.as_int() > b.as_int() ? 1 : 0;
            } else if (a.is_text() && b.is_text()) {
                int r = a.as_text().compare(b.as_text());
                c = r < 0 ? -1 : r > 0 ? 1 : 0;
            } else {
                double x, y;
                if (!(a.is_float() || b.is_float()) || !as_double(a, x) || !as_double(b, y)) return false;
                if (std::isnan(x) || std::isnan(y)) return false;
                c = x < y ? -1 : x > y ? 1 : 0;
            }
            if (op == SqlBinaryOp::Gt) return c > 0;
            if (op == SqlBinaryOp::Lt) return c < 0;
            if (op == SqlBinaryOp::Gte) return c >= 0;
            return c <= 0;
        }
        default: return false;
    }
}

// The stack is checked before any recursion, so a deeply nested expression gives an error rather
// than a crash.
ValueResult eval_expr(QueryEngine& db, const SqlExpr& e, const Row& row) {
    if (stack_nearly_exhausted()) return too_deep();
    switch (e.kind) {
        case ExprKind::Column: {
            const DbValue* v = lookup_column(row, e);
            return v ? *v : DbValue::null();
        }
        case ExprKind::Literal: return e.value;
        case ExprKind::Binary: {
            // AND and OR go through eval_condition so the right side is skipped when the left
            // decides.
            if (e.op == SqlBinaryOp::And || e.op == SqlBinaryOp::Or)
                return DbValue::boolean(TRY(eval_condition(db, e, row)));
            DbValue l = TRY(eval_expr(db, e.kids[0], row));
            DbValue r = TRY(eval_expr(db, e.kids[1], row));
            switch (e.op) {
                case SqlBinaryOp::Like: return DbValue::boolean(like_values(l, r));
                case SqlBinaryOp::NotLike: return DbValue::boolean(!like_values(l, r));
                case SqlBinaryOp::Add:
                case SqlBinaryOp::Sub:
                case SqlBinaryOp::Mul:
                case SqlBinaryOp::Div: return arithmetic(e.op, l, r);
                default: return DbValue::boolean(eval_comparison(e.op, l, r));
            }
        }
        case ExprKind::Between:
        case ExprKind::InList:
        case ExprKind::IsNull: return DbValue::boolean(TRY(eval_condition(db, e, row)));
        case ExprKind::Case: {
            // Kids hold condition and result pairs with an optional ELSE last. Five kids with ELSE
            // make two pairs; the first true condition's result is returned, and without ELSE the
            // result is null.
            size_t pairs = (e.kids.size() - (e.has_else ? 1 : 0)) / 2;
            for (size_t i = 0; i < pairs; ++i)
                if (TRY(eval_condition(db, e.kids[2 * i], row))) return eval_expr(db, e.kids[2 * i + 1], row);
            if (e.has_else) return eval_expr(db, e.kids.back(), row);
            return DbValue::null();
        }
        case ExprKind::Alias: return eval_expr(db, e.kids[0], row);
        case ExprKind::FunctionCall: return call_scalar_function(db, e, row);
        // Subqueries, window functions and wildcards are not computed per row here; they yield
        // null.
        case ExprKind::InSubquery:
        case ExprKind::Subquery:
        case ExprKind::WindowFunction:
        case ExprKind::Wildcard: return DbValue::null();
    }
    return DbValue::null();
}

namespace {

// A column's value (null when the row lacks it) or a literal, where it
// stands; nullptr for an operand that must be evaluated.
const DbValue* value_in_place(const SqlExpr& e, const Row& row) {
    static const DbValue kNull = DbValue::null();
    if (e.kind == ExprKind::Literal) return &e.value;
    if (e.kind != ExprKind::Column) return nullptr;
    const DbValue* v = lookup_column(row, e);
    return v ? v : &kNull;
}

}  // namespace

// Gives a plain truth value. Branches not listed fall back to eval_expr and the truth rule, so a
// non-null non-bool counts as true.
Result<bool, std::string> eval_condition(QueryEngine& db, const SqlExpr& e, const Row& row) {
    switch (e.kind) {
        case ExprKind::Binary:
            // Only AND and OR come back here; every other branch nests
            // through eval_expr, which guards the stack itself.
            if (e.op == SqlBinaryOp::And || e.op == SqlBinaryOp::Or) {
                if (stack_nearly_exhausted()) return Err(std::string(kTooDeep));
                bool left = TRY(eval_condition(db, e.kids[0], row));
                // With OR a true left side returns true, and with AND a false left side returns
                // false; otherwise the right side alone decides.
                if (left == (e.op == SqlBinaryOp::Or)) return left;
                return eval_condition(db, e.kids[1], row);
            }
            {
                // Columns and literals are compared where they stand, without a copy.
                const DbValue* l = value_in_place(e.kids[0], row);
                const DbValue* r = value_in_place(e.kids[1], row);
                // LIKE is excluded so it goes through like_values below, which reads both sides as
                // text.
                if (l && r && e.op != SqlBinaryOp::Like && e.op != SqlBinaryOp::NotLike)
                    return eval_comparison(e.op, *l, *r);
                DbValue l_owned, r_owned;
                // Owned copies keep evaluated operands alive for the pointer until the comparison
                // returns.
                if (!l) l = &(l_owned = TRY(eval_expr(db, e.kids[0], row)));
                if (!r) r = &(r_owned = TRY(eval_expr(db, e.kids[1], row)));
                if (e.op == SqlBinaryOp::Like) return like_values(*l, *r);
                if (e.op == SqlBinaryOp::NotLike) return !like_values(*l, *r);
                return eval_comparison(e.op, *l, *r);
            }
        case ExprKind::Between: {
            DbValue v = TRY(eval_expr(db, e.kids[0], row));
            DbValue lo = TRY(eval_expr(db, e.kids[1], row));
            DbValue hi = TRY(eval_expr(db, e.kids[2], row));
            // Both ends are inclusive. With a null bound both comparisons fail, so BETWEEN is
            // false and NOT BETWEEN true.
            bool in = eval_comparison(SqlBinaryOp::Gte, v, lo) && eval_comparison(SqlBinaryOp::Lte, v, hi);
            return in != e.negated;
        }
        case ExprKind::InList: {
            DbValue v = TRY(eval_expr(db, e.kids[0], row));
            bool matched = false;
            // The scan stops at the first equal item, and later items are not evaluated.
            for (size_t i = 1; i < e.kids.size() && !matched; ++i)
                matched = db_value_eq(v, TRY(eval_expr(db, e.kids[i], row)));
            return matched != e.negated;
        }
        case ExprKind::IsNull: {
            DbValue v = TRY(eval_expr(db, e.kids[0], row));
            return v.is_null() != e.negated;
        }
        default: return truth(TRY(eval_expr(db, e, row)));
    }
}

// Aliases are peeled off first. A bare column reference yields its own text as a text value rather
// than a lookup.
ValueResult expr_to_literal_value(const SqlExpr& e) {
    const SqlExpr* x = &e;
    while (x->kind == ExprKind::Alias) x = &x->kids[0];
    if (x->kind == ExprKind::Literal) return x->value;
    if (x->kind == ExprKind::Column) return DbValue::text(x->text);
    return Err(std::string("Diharapkan ekspresi literal nilai"));
}

// Orders bools (false before true), integers, texts bytewise, and numeric mixes as doubles. Every
// other pairing, including nulls, mismatched types and NaN, compares as 0, meaning equal.
int compare_db_values(const DbValue& a, const DbValue& b) {
    if (a.is_bool() && b.is_bool()) return a.as_bool() == b.as_bool() ? 0 : a.as_bool() ? 1 : -1;
    if (a.is_int() && b.is_int()) return a.as_int() < b.as_int() ? -1 : a.as_int() > b.as_int() ? 1 : 0;
    if (a.is_text() && b.is_text()) {
        int r = a.as_text().compare(b.as_text());
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    double x, y;
    if (as_double(a, x) && as_double(b, y)) return x < y ? -1 : x > y ? 1 : 0;
    return 0;
}

// Non-text becomes empty text, so a number matches only a pattern made of '%' alone, and a
// non-text pattern matches only empty text.
bool like_values(const DbValue& text, const DbValue& pattern) {
    return like_match(text_or_empty(text), text_or_empty(pattern));
}

std::vector<char32_t> code_points_of(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        Utf8Char c = utf8_decode(s, i);
        out.push_back(c.code_point);
        i += c.length;
    }
    return out;
}

// Matching ignores case by lowercasing both sides and works on code points, so '_' takes one whole
// character. There is no escape: every '%' and '_' is a wildcard.
bool like_match(std::string_view text, std::string_view pattern) {
    std::vector<char32_t> T = code_points_of(utf8_to_lower(text)), P = code_points_of(utf8_to_lower(pattern));
    size_t t = T.size(), p = P.size();
    // Two rows of the match table: prev is row i-1, cur row i.
    std::vector<char> prev(p + 1, 0), cur(p + 1, 0);
    // prev[j] says whether the first i text characters match the first j pattern characters. Empty
    // text matches only a pattern prefix made of '%'s, so for "%a" row 0 is {1,1,0}.
    prev[0] = 1;
    for (size_t j = 1; j <= p; ++j) prev[j] = P[j - 1] == '%' && prev[j - 1];
    for (size_t i = 1; i <= t; ++i) {
        cur[0] = 0;
        for (size_t j = 1; j <= p; ++j) {
            // '%' either matches nothing (cur[j-1]) or takes one more text character (prev[j]).
            if (P[j - 1] == '%') cur[j] = prev[j] || cur[j - 1];
            else if (P[j - 1] == '_' || P[j - 1] == T[i - 1]) cur[j] = prev[j - 1];
            else cur[j] = 0;
        }
        // After the swap prev holds row i. cur is overwritten on the next pass because cur[0] and
        // every j are reset, and after the last pass prev[p] is the answer.
        std::swap(prev, cur);
    }
    return prev[p] != 0;
}

// Trims Unicode white space as ICU classes it from both ends.
std::string_view trim_unicode_space(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e) {
        Utf8Char c = utf8_decode(s, b);
        if (!u_isUWhiteSpace(static_cast<UChar32>(c.code_point))) break;
        b += c.length;
    }
    while (e > b) {
        size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        if (!u_isUWhiteSpace(static_cast<UChar32>(utf8_decode(s, start).code_point))) break;
        e = start;
    }
    return s.substr(b, e - b);
}

namespace {

// Each comma-separated piece that reads as a decimal float, in order.
std::vector<float> read_numbers(std::string_view s) {
    std::vector<float> out;
    // Using <= lets the piece after a trailing comma be read too; an empty piece is skipped.
    for (size_t at = 0; at <= s.size();) {
        size_t comma = s.find(',', at);
        if (comma == std::string_view::npos) comma = s.size();
        std::string_view piece = trim_unicode_space(s.substr(at, comma - at));
        // from_chars rejects a leading '+', so it is dropped first.
        if (!piece.empty() && piece[0] == '+') piece.remove_prefix(1);
        float x;
        auto r = std::from_chars(piece.data(), piece.data() + piece.size(), x);
        // Only a piece read whole counts, so "1, x, +2.5, 3q" gives {1, 2.5}.
        if (!piece.empty() && r.ec == std::errc() && r.ptr == piece.data() + piece.size()) out.push_back(x);
        at = comma + 1;
    }
    return out;
}

}  // namespace

std::optional<std::vector<float>> parse_vector_text(const DbValue& v) {
    if (!v.is_text()) return std::nullopt;
    std::string_view s = trim_unicode_space(v.as_text());
    // Brackets are optional: "[1,2]" and "1,2" both give {1,2}. If the brackets hold no number,
    // the whole text is read plainly, and "[]" gives nullopt.
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
        std::vector<float> inside = read_numbers(s.substr(1, s.size() - 2));
        if (!inside.empty()) return inside;
    }
    std::vector<float> plain = read_numbers(s);
    if (plain.empty()) return std::nullopt;
    return plain;
}

}  // namespace tarvo::db
