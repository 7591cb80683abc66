// INSERT OR IGNORE and INSERT ... SELECT: each row goes through INSERT
// itself, so that every check and every write is the one INSERT makes.
// Rows inserted before a failing row stay inserted.
#include "zovizavav/exec/change_rows.hpp"

namespace tarvo::db {

QueryResult exec_insert_or_ignore(ExecContext& cx, InsertOrIgnore& s) {
    Insert ins{s.table, s.columns, s.values, std::nullopt, OnConflict{}};
    return exec_statement(cx.engine, SqlStatement{std::move(ins)}, cx.txn);
}

QueryResult exec_insert_select(ExecContext& cx, InsertSelect& s) {
    QueryResult picked = exec_statement(cx.engine, *s.select, cx.txn);
    if (picked.kind == QueryResult::Kind::Error) return picked;
    if (picked.kind == QueryResult::Kind::Message)
        return QueryResult::error("Kueri SELECT pada INSERT INTO ... SELECT tidak menghasilkan baris");
    const std::vector<std::string>& columns = s.columns.empty() ? picked.columns : s.columns;
    QueryResult gathered;
    gathered.kind = QueryResult::Kind::Rows;
    uint64_t total = 0;
    for (std::vector<DbValue>& row : picked.rows) {
        Insert ins{s.table, columns, {}, s.returning, s.on_conflict};
        for (DbValue& v : row) ins.values.push_back(SqlExpr::literal(std::move(v)));
        QueryResult one = exec_statement(cx.engine, SqlStatement{std::move(ins)}, cx.txn);
        if (one.kind == QueryResult::Kind::Error) return one;
        if (one.kind == QueryResult::Kind::Message) continue;
        total += one.count;
        gathered.columns = std::move(one.columns);
        for (auto& r : one.rows) gathered.rows.push_back(std::move(r));
    }
    if (!s.returning) return affected_result(static_cast<int64_t>(total));
    gathered.count = total;
    return gathered;
}

}  // namespace tarvo::db
