// Subqueries run once, before the outer SELECT reads a row: a scalar
// subquery becomes the literal of its first value, IN (subquery) an IN list
// of the first column's values.  They are uncorrelated by design.
#include "zovizavav/exec/query.hpp"

namespace tarvo::db {

namespace {

// Rewrites the expression in place, so a subquery runs once. Window function subtrees are left
// untouched.
Result<Unit, std::string> resolve(ExecContext& cx, SqlExpr& e) {
    switch (e.kind) {
        case ExprKind::InSubquery: {
            QueryResult r = exec_statement(cx.engine, std::move(**e.stmt), cx.txn);
            if (r.is_error()) return Err(std::move(r.text));
            SqlExpr list;
            list.kind = ExprKind::InList;
            list.negated = e.negated;
            // The left operand is resolved before being moved in, because it may hold a subquery
            // of its own. It becomes the list's first kid and the values follow; rows with no
            // first value are skipped, and a result that is not rows leaves the operand alone.
            TRY(resolve(cx, e.kids[0]));
            list.kids.push_back(std::move(e.kids[0]));
            if (r.kind == QueryResult::Kind::Rows)
                for (ValueRow& row : r.rows)
                    if (auto v = take_first_value(std::move(row))) list.kids.push_back(SqlExpr::literal(std::move(*v)));
            e = std::move(list);
            return Unit{};
        }
        case ExprKind::Subquery: {
            QueryResult r = exec_statement(cx.engine, std::move(**e.stmt), cx.txn);
            if (r.is_error()) return Err(std::move(r.text));
            // Only the first value of the first row is used. With no rows, v keeps its default,
            // and a first row without a value gives null.
            DbValue v;
            if (r.kind == QueryResult::Kind::Rows && !r.rows.empty())
                v = take_first_value(std::move(r.rows.front())).value_or(DbValue::null());
            e = SqlExpr::literal(std::move(v));
            return Unit{};
        }
        case ExprKind::WindowFunction: return Unit{};
        default:
            for (SqlExpr& k : e.kids) TRY(resolve(cx, k));
            return Unit{};
    }
}

}  // namespace

bool has_subquery(const SqlExpr& e) {
    if (e.kind == ExprKind::Subquery || e.kind == ExprKind::InSubquery) return true;
    for (const SqlExpr& k : e.kids)
        if (has_subquery(k)) return true;
    return false;
}

// Only WHERE, the select columns and HAVING are rewritten, and each tree is walked only if it
// holds a subquery. The first failure stops the work, leaving the earlier parts already rewritten.
Result<Unit, std::string> resolve_select_subqueries(ExecContext& cx, Select& s) {
    if (s.where_clause && has_subquery(*s.where_clause)) TRY(resolve(cx, *s.where_clause));
    for (SqlExpr& c : s.columns)
        if (has_subquery(c)) TRY(resolve(cx, c));
    if (s.having && has_subquery(*s.having)) TRY(resolve(cx, *s.having));
    return Unit{};
}

}  // namespace tarvo::db
