// The statement executor: one parsed statement against the engine record,
// one QueryResult out.  Failures are results, never exceptions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>
#include <string>

#include "zovizavav/exec/engine.hpp"
#include "zovizavav/sql/ast.hpp"

namespace tarvo::db {

QueryResult exec_statement(QueryEngine& engine, SqlStatement stmt, uint64_t txn_id);
// The same, run where the statement stands: the executors may take its parts.
QueryResult exec_statement_in_place(QueryEngine& engine, SqlStatement& stmt, uint64_t txn_id);

// What a statement of one kind needs: the engine, its snapshot and its
// transaction.
struct ExecContext {
    QueryEngine& engine;
    Snapshot snapshot;
    uint64_t txn;

    bool visible(const RowVersion& v) const { return engine.txn_manager->is_visible(v.header(), snapshot, txn); }
};

QueryResult exec_select(ExecContext& cx, Select& s);
QueryResult exec_insert(ExecContext& cx, Insert& s);
QueryResult exec_update(ExecContext& cx, Update& s);
QueryResult exec_delete(ExecContext& cx, Delete& s);
QueryResult exec_truncate(ExecContext& cx, TruncateTable& s);
QueryResult exec_insert_or_ignore(ExecContext& cx, InsertOrIgnore& s);
QueryResult exec_insert_select(ExecContext& cx, InsertSelect& s);
QueryResult exec_drop_table(ExecContext& cx, DropTable& s);
QueryResult exec_drop_index(ExecContext& cx, DropIndex& s);
QueryResult exec_drop_view(ExecContext& cx, DropView& s);
QueryResult exec_vacuum(ExecContext& cx, VacuumDb& s);
QueryResult exec_analyze(ExecContext& cx, AnalyzeTable& s);
QueryResult exec_explain(ExecContext& cx, ExplainStatement& s);
QueryResult exec_alter_add_column(ExecContext& cx, AlterTableAddColumn& s);
QueryResult exec_alter_drop_column(ExecContext& cx, AlterTableDropColumn& s);
QueryResult exec_alter_rename_column(ExecContext& cx, AlterTableRenameColumn& s);
QueryResult exec_alter_change_type(ExecContext& cx, AlterTableChangeType& s);
QueryResult exec_begin(ExecContext& cx, BeginTransaction& s);
QueryResult exec_commit(ExecContext& cx, CommitTransaction& s);
QueryResult exec_rollback(ExecContext& cx, RollbackTransaction& s);
QueryResult exec_savepoint(ExecContext& cx, Savepoint& s);
QueryResult exec_rollback_to_savepoint(ExecContext& cx, RollbackToSavepoint& s);
QueryResult exec_release_savepoint(ExecContext& cx, ReleaseSavepoint& s);
QueryResult exec_show_tables(ExecContext& cx, ShowTables& s);
QueryResult exec_show_columns(ExecContext& cx, ShowColumns& s);
QueryResult exec_create_table(ExecContext& cx, CreateTable& s);
QueryResult exec_create_index(ExecContext& cx, CreateIndex& s);
QueryResult exec_union(ExecContext& cx, Union& s);
QueryResult exec_intersect(ExecContext& cx, Intersect& s);
QueryResult exec_except(ExecContext& cx, Except& s);
QueryResult exec_with(ExecContext& cx, With& s);
QueryResult exec_create_view(ExecContext& cx, CreateView& s);
QueryResult exec_create_materialized_view(ExecContext& cx, CreateMaterializedView& s);
QueryResult exec_refresh_materialized_view(ExecContext& cx, RefreshMaterializedView& s);
QueryResult exec_drop_materialized_view(ExecContext& cx, DropMaterializedView& s);

// The cache commands and the columnar statements (side_stores.cpp); none for
// any other statement.
std::optional<QueryResult> exec_side_store_statement(QueryEngine& engine, const SqlStatement& stmt);

// "Pernyataan '{kind}' belum tersedia pada build ini."
QueryResult not_in_build(std::string_view kind);
// The title of a projection or RETURNING item: a column's name, an alias,
// "F(col)", "F(*)", "F(...)", "{func}_over", otherwise "kolom".
std::string result_column_name(const SqlExpr& item);
// The result column a name refers to: the first title equal to it ignoring
// ASCII case, else the first projection column or alias of that name, else 0.
size_t find_column_index(const std::vector<std::string>& titles, const std::vector<SqlExpr>& projection,
                         std::string_view name);
// The column list of a table made from a query's result: every type "TEXT".
std::vector<std::pair<std::string, std::string>> columns_as_text_defs(const std::vector<std::string>& names);
// The first value of a list, when there is one (a scalar subquery's value).
std::optional<DbValue> take_first_value(std::vector<DbValue> values);
// The text key of an evaluated value: its display text.
std::string db_value_into_text(DbValue v);
// The text key of a value whose evaluation failed: "null".
std::string null_text(std::string dropped_error);
// A table's column list holds `name` ignoring ASCII case.
bool names_contain_ignore_case(const std::vector<std::pair<std::string, std::string>>& columns,
                               std::string_view name);

}  // namespace tarvo::db
