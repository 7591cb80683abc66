// UNION, INTERSECT, EXCEPT and WITH: statements that run other statements
// and combine their finished results.  Row equality never lets an Integer
// equal a Float; duplicates are found through a hash that agrees with it.
#include <fmt/format.h>

#include "zovizavav/exec/query.hpp"

namespace tarvo::db {

namespace {

enum class SetOp { Union, UnionAll, Intersect, Except };

// Both operands run, left first; an operand error wins, then a message
// operand gives the operation's own error.
QueryResult combine(ExecContext& cx, StmtBox& left, StmtBox& right, SetOp op, const char* name) {
    QueryResult l = exec_statement(cx.engine, std::move(*left), cx.txn);
    if (l.is_error()) return l;
    QueryResult r = exec_statement(cx.engine, std::move(*right), cx.txn);
    if (r.is_error()) return r;
    if (l.kind != QueryResult::Kind::Rows) return QueryResult::error(fmt::format("Kueri kiri {} tidak menghasilkan baris", name));
    if (r.kind != QueryResult::Kind::Rows)
        return QueryResult::error(fmt::format("Kueri kanan {} tidak menghasilkan baris", name));

    QueryResult out;
    out.kind = QueryResult::Kind::Rows;
    out.columns = std::move(l.columns);
    if (op == SetOp::UnionAll) {
        out.rows = std::move(l.rows);
        for (ValueRow& row : r.rows) out.rows.push_back(std::move(row));
    } else if (op == SetOp::Union) {
        DistinctRows seen(out.rows);
        for (auto* side : {&l.rows, &r.rows})
            for (ValueRow& row : *side) seen.push_if_new(out.rows, std::move(row));
    } else {
        std::vector<ValueRow> right_rows;
        DistinctRows in_right(right_rows);
        for (ValueRow& row : r.rows) in_right.push_if_new(right_rows, std::move(row));
        DistinctRows seen(out.rows);
        for (ValueRow& row : l.rows) {
            if ((op == SetOp::Intersect) != in_right.is_new(row)) seen.push_if_new(out.rows, std::move(row));
        }
    }
    out.count = out.rows.size();
    return out;
}

}  // namespace

QueryResult exec_union(ExecContext& cx, Union& s) {
    return combine(cx, s.left, s.right, s.is_all ? SetOp::UnionAll : SetOp::Union, "UNION");
}
QueryResult exec_intersect(ExecContext& cx, Intersect& s) {
    return combine(cx, s.left, s.right, SetOp::Intersect, "INTERSECT");
}
QueryResult exec_except(ExecContext& cx, Except& s) { return combine(cx, s.left, s.right, SetOp::Except, "EXCEPT"); }

// The CTE tables live in a scope of this thread for the WITH alone: a stored
// table of the same name stays untouched and readable by other statements.
QueryResult exec_with(ExecContext& cx, With& s) {
    CteScope scope;
    for (CteDefinition& cte : s.ctes) {
        QueryResult r = exec_statement(cx.engine, std::move(*cte.query), cx.txn);
        if (r.is_error()) return r;
        if (r.kind != QueryResult::Kind::Rows)
            return QueryResult::error(fmt::format("CTE '{}' harus menghasilkan baris hasil", cte.name));
        std::string name = upper(cte.name);
        scope.add(name, memory_table_from(name, r));
    }
    return exec_statement(cx.engine, std::move(*s.body), cx.txn);
}

}  // namespace tarvo::db
