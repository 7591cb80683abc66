// The frame of every statement: a snapshot, the kind's code, one result.
// Kinds whose code is not part of this build answer so in words.
#include "zovizavav/exec/executor.hpp"

#include <fmt/format.h>

#include "base/stack_guard.hpp"
#include "zovizavav/sql/parser.hpp"

namespace tarvo::db {

namespace {

// Nested statement runs (views, subqueries) go through the frame again;
// this bounds their depth per thread, and the stack left bounds it on threads
// started with less room than that depth needs.
thread_local int exec_depth = 0;

// Counts one level for as long as the guard lives. The destructor undoes the count on every way
// out of the frame, including the early error return, so a refused run does not leave the thread's
// depth raised.
struct DepthGuard {
    DepthGuard() { ++exec_depth; }
    ~DepthGuard() { --exec_depth; }
};

}  // namespace

QueryResult not_in_build(std::string_view kind) {
    return QueryResult::error(fmt::format("Pernyataan '{}' belum tersedia pada build ini.", kind));
}

// A linear scan that looks only at the column name. The type, the second of each pair, plays no
// part, and an empty list gives false.
bool names_contain_ignore_case(const std::vector<std::pair<std::string, std::string>>& columns,
                               std::string_view name) {
    for (const auto& [col, type] : columns)
        if (eq_ignore_ascii_case(col, name)) return true;
    return false;
}

// Only the first argument shapes a function's title. A function "SUM" whose first kid is the
// column "price" is titled "SUM(price)", whatever arguments follow.
std::string result_column_name(const SqlExpr& item) {
    switch (item.kind) {
        case ExprKind::Column: return item.text;
        case ExprKind::Alias: return item.text;
        case ExprKind::FunctionCall:
            if (item.kids.empty() || item.kids[0].kind == ExprKind::Wildcard) return item.text + "(*)";
            if (item.kids[0].kind == ExprKind::Column) return item.text + "(" + item.kids[0].text + ")";
            return item.text + "(...)";
        case ExprKind::WindowFunction: {
            std::string f = item.text;
            // Adding 32 maps A to Z onto a to z in ASCII. Every other byte, including those of
            // multi-byte UTF-8 characters, is kept, so "ROW_NUMBER" gives "row_number_over".
            for (char& c : f)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            return f + "_over";
        }
        default: return "kolom";
    }
}

size_t find_column_index(const std::vector<std::string>& titles, const std::vector<SqlExpr>& projection,
                         std::string_view name) {
    // Titles are searched before the projection, so a title match at a later index wins over a
    // projection match at an earlier one.
    for (size_t i = 0; i < titles.size(); ++i)
        if (eq_ignore_ascii_case(titles[i], name)) return i;
    for (size_t i = 0; i < projection.size(); ++i) {
        const SqlExpr& item = projection[i];
        if ((item.kind == ExprKind::Column || item.kind == ExprKind::Alias) && eq_ignore_ascii_case(item.text, name))
            return i;
    }
    return 0;
}

std::vector<std::pair<std::string, std::string>> columns_as_text_defs(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.emplace_back(n, "TEXT");
    return out;
}

// The list is taken by value so the front element can be moved out rather than copied.
std::optional<DbValue> take_first_value(std::vector<DbValue> values) {
    if (values.empty()) return std::nullopt;
    return std::move(values.front());
}

std::string db_value_into_text(DbValue v) {
    // The alternative that is_text reports is moved out of the variant as it stands; only other
    // kinds go through the display formatter.
    if (v.is_text()) return std::move(std::get<4>(v.v));
    return db_value_to_display_string(v);
}

// The error text is taken and dropped, so every failed evaluation yields the same key.
std::string null_text(std::string) { return "null"; }


QueryResult exec_statement(QueryEngine& engine, SqlStatement stmt, uint64_t txn_id) {
    // Runs the in-place form on the parameter this function owns, so the executors can take parts
    // of that object without touching anything the caller still holds.
    return exec_statement_in_place(engine, stmt, txn_id);
}

QueryResult exec_statement_in_place(QueryEngine& engine, SqlStatement& stmt, uint64_t txn_id) {
    // The guard is made before the check so the count includes this run. When the limit is passed
    // or the stack is nearly used up, the statement fails with kTooDeep before any snapshot is
    // taken.
    DepthGuard guard;
    if (exec_depth > kMaxNesting || stack_nearly_exhausted()) return QueryResult::error(kTooDeep);
    // One snapshot per statement: the kind's code sees the transaction state as of this moment,
    // and nested runs through this frame take their own.
    ExecContext cx{engine, engine.txn_manager->take_snapshot(), txn_id};
    // Kinds are tried in turn and the alternative held by the variant decides. Each executor gets
    // a reference into stmt, so it may move parts out of it.
    if (auto* s = std::get_if<Select>(&stmt.v)) return exec_select(cx, *s);
    if (auto* s = std::get_if<Insert>(&stmt.v)) return exec_insert(cx, *s);
    if (auto* s = std::get_if<Update>(&stmt.v)) return exec_update(cx, *s);
    if (auto* s = std::get_if<Delete>(&stmt.v)) return exec_delete(cx, *s);
    if (auto* s = std::get_if<TruncateTable>(&stmt.v)) return exec_truncate(cx, *s);
    if (auto* s = std::get_if<InsertOrIgnore>(&stmt.v)) return exec_insert_or_ignore(cx, *s);
    if (auto* s = std::get_if<InsertSelect>(&stmt.v)) return exec_insert_select(cx, *s);
    if (auto* s = std::get_if<DropTable>(&stmt.v)) return exec_drop_table(cx, *s);
    if (auto* s = std::get_if<DropIndex>(&stmt.v)) return exec_drop_index(cx, *s);
    if (auto* s = std::get_if<DropView>(&stmt.v)) return exec_drop_view(cx, *s);
    if (auto* s = std::get_if<VacuumDb>(&stmt.v)) return exec_vacuum(cx, *s);
    if (auto* s = std::get_if<AnalyzeTable>(&stmt.v)) return exec_analyze(cx, *s);
    if (auto* s = std::get_if<ExplainStatement>(&stmt.v)) return exec_explain(cx, *s);
    if (auto* s = std::get_if<AlterTableAddColumn>(&stmt.v)) return exec_alter_add_column(cx, *s);
    if (auto* s = std::get_if<AlterTableDropColumn>(&stmt.v)) return exec_alter_drop_column(cx, *s);
    if (auto* s = std::get_if<AlterTableRenameColumn>(&stmt.v)) return exec_alter_rename_column(cx, *s);
    if (auto* s = std::get_if<AlterTableChangeType>(&stmt.v)) return exec_alter_change_type(cx, *s);
    if (auto* s = std::get_if<BeginTransaction>(&stmt.v)) return exec_begin(cx, *s);
    if (auto* s = std::get_if<CommitTransaction>(&stmt.v)) return exec_commit(cx, *s);
    if (auto* s = std::get_if<RollbackTransaction>(&stmt.v)) return exec_rollback(cx, *s);
    if (auto* s = std::get_if<Savepoint>(&stmt.v)) return exec_savepoint(cx, *s);
    if (auto* s = std::get_if<RollbackToSavepoint>(&stmt.v)) return exec_rollback_to_savepoint(cx, *s);
    if (auto* s = std::get_if<ReleaseSavepoint>(&stmt.v)) return exec_release_savepoint(cx, *s);
    if (auto* s = std::get_if<ShowTables>(&stmt.v)) return exec_show_tables(cx, *s);
    if (auto* s = std::get_if<ShowColumns>(&stmt.v)) return exec_show_columns(cx, *s);
    if (auto* s = std::get_if<CreateTable>(&stmt.v)) return exec_create_table(cx, *s);
    if (auto* s = std::get_if<CreateIndex>(&stmt.v)) return exec_create_index(cx, *s);
    if (auto* s = std::get_if<Union>(&stmt.v)) return exec_union(cx, *s);
    if (auto* s = std::get_if<Intersect>(&stmt.v)) return exec_intersect(cx, *s);
    if (auto* s = std::get_if<Except>(&stmt.v)) return exec_except(cx, *s);
    if (auto* s = std::get_if<With>(&stmt.v)) return exec_with(cx, *s);
    if (auto* s = std::get_if<CreateView>(&stmt.v)) return exec_create_view(cx, *s);
    if (auto* s = std::get_if<CreateMaterializedView>(&stmt.v)) return exec_create_materialized_view(cx, *s);
    if (auto* s = std::get_if<RefreshMaterializedView>(&stmt.v)) return exec_refresh_materialized_view(cx, *s);
    if (auto* s = std::get_if<DropMaterializedView>(&stmt.v)) return exec_drop_materialized_view(cx, *s);
    // A kind not handled above is offered to the side stores. Only when they decline as well is it
    // reported, by its kind name, as not available in this build.
    if (std::optional<QueryResult> r = exec_side_store_statement(engine, stmt)) return std::move(*r);
    return not_in_build(statement_kind_name(stmt));
}

}  // namespace tarvo::db
