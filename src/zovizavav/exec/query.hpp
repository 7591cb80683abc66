// The stages of a SELECT after its sources are read, and the row tools they
// share: the row source (a stored table, a CTE of the running WITH, a
// materialized view or a view), joins, grouping, window values, subquery
// resolution, row equality for DISTINCT and the set operations, and the
// ORDER BY comparators.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/executor.hpp"

namespace tarvo::db {

using RowPtr = const Row*;
using ValueRow = std::vector<DbValue>;

// The rows of a query result as a table: each value under its upper-cased
// column name, values beyond the last column dropped.
std::shared_ptr<MemoryTable> memory_table_from(const std::string& upper_name, const QueryResult& r);

// A row source of a FROM or JOIN: its schema and its visible rows in stored
// order.  The rows point into the table's versions, a memory table or rows
// the source owns; the source keeps them alive.
struct RowSource {
    TableSchema schema;
    std::vector<RowPtr> rows;
    std::shared_ptr<TableData> data;                 // stored tables
    VersionList::View versions;                      // stored tables
    std::shared_ptr<const MemoryTable> memory;       // CTEs, materialized views, views
};

enum class SourceKind { Table, Memory, View, Missing };
// Finds the source T (upper-cased): a CTE of the running WITH, a stored
// table, a materialized view, then (when `views_allowed`) a view, whose
// query runs now.  Stored tables are only looked up: their visible rows are
// gathered by `gather_visible`.
Result<SourceKind, QueryResult> open_source(ExecContext& cx, const std::string& T, const std::string& written,
                                            bool views_allowed, RowSource& out);
void gather_visible(ExecContext& cx, RowSource& src);
// Hands a stored table's visible rows to `visit` in stored order, without
// gathering them first, until it returns false.
template <class Visit>
void for_each_visible(ExecContext& cx, const RowSource& src, Visit&& visit) {
    for (size_t i = 0; i < src.versions.size; ++i) {
        const RowVersion& v = src.versions[i];
        if (cx.visible(v) && !visit(v.row.get())) return;
    }
}

// WITH: CTE tables visible to the statements the WITH runs on this thread.
class CteScope {
public:
    CteScope();
    ~CteScope();
    CteScope(const CteScope&) = delete;
    CteScope& operator=(const CteScope&) = delete;
    void add(const std::string& upper_name, std::shared_ptr<const MemoryTable> t);
    static std::shared_ptr<const MemoryTable> find(const std::string& upper_name);

private:
    size_t mark_;
};

// The join road: base rows with qualified keys, then each clause in order.
// `joined` receives each joined table's name as written and its schema.
Result<Unit, QueryResult> run_joins(ExecContext& cx, const Select& s, const std::string& T, RowSource& src,
                                    std::deque<Row>& working,
                                    std::vector<std::pair<std::string, TableSchema>>& joined);

// Subqueries in WHERE, the projection and HAVING become literals and IN lists.
Result<Unit, std::string> resolve_select_subqueries(ExecContext& cx, Select& s);
bool has_subquery(const SqlExpr& e);

// Grouping and aggregates.
bool select_has_aggregate(const std::vector<SqlExpr>& columns);
QueryResult single_row_aggregates(ExecContext& cx, const Select& s, const std::vector<RowPtr>& rows);
// Hands a stored table's records (each record's text) to the
// visitor, cut into parts of the chain as UnbuiltRows::visit does (parts in
// chain order, possibly on several threads at once when `threads`); false
// when it cannot, whatever it handed over then counting for nothing.
using RecordWalk =
    std::function<bool(const std::function<void(size_t parts)>& parts, const PartRecordVisit& visit, bool threads)>;
// A SELECT whose every item is COUNT, SUM, AVG, MIN or MAX of `*` (COUNT)
// or of a plain column, over one table with no WHERE, grouping, ordering,
// OFFSET, LIMIT, DISTINCT or join: computed from the records `walk` gives,
// each read only for the columns it names, by the aggregate code of built
// rows.  nullopt for any other SELECT, or when `walk` gives false.
std::optional<QueryResult> aggregates_from_records(ExecContext& cx, const Select& s, const RecordWalk& walk);
// The grouped road up to the output rows (titles in `r.columns`, rows in `r.rows`).
Result<Unit, std::string> grouped_rows(ExecContext& cx, const Select& s, const std::vector<RowPtr>& rows,
                                       QueryResult& r);
ValueResult eval_group_expr(QueryEngine& db, const SqlExpr& e, const std::vector<std::string>& group_by,
                            const ValueRow& keys, const std::vector<RowPtr>& rows);
Result<bool, std::string> eval_group_condition(QueryEngine& db, const SqlExpr& e,
                                               const std::vector<std::string>& group_by, const ValueRow& keys,
                                               const std::vector<RowPtr>& rows);

// Window values: for each projection position, nullopt or one value per row.
std::vector<std::optional<std::vector<DbValue>>> window_values(QueryEngine& db, const std::vector<SqlExpr>& items,
                                                               const std::vector<RowPtr>& rows);
bool is_window_item(const SqlExpr& item);

// Row equality of DISTINCT and the set operations: same length, values equal
// by `db_value_eq`.
bool same_row(const ValueRow& a, const ValueRow& b);

// Keeps a row unless an equal row was kept before it; `kept` is the list the
// caller appends the kept rows to.
class DistinctRows {
public:
    explicit DistinctRows(const std::vector<ValueRow>& kept);
    bool is_new(const ValueRow& row);
    void remember_last();
    // Appends the row to the kept rows when it is new.
    void push_if_new(std::vector<ValueRow>& kept, ValueRow&& row);

private:
    static constexpr size_t kCandidate = SIZE_MAX;
    const ValueRow& row(size_t i) const { return i == kCandidate ? *candidate_ : kept_[i]; }
    struct Hash {
        const DistinctRows* self;
        size_t operator()(size_t i) const;
    };
    struct Eq {
        const DistinctRows* self;
        bool operator()(size_t a, size_t b) const { return same_row(self->row(a), self->row(b)); }
    };
    const std::vector<ValueRow>& kept_;
    const ValueRow* candidate_ = nullptr;
    std::unordered_set<size_t, Hash, Eq> seen_;
};
size_t db_value_hash(const DbValue& v);

// ORDER BY keys of one clause, first key then the secondary keys.
std::vector<std::pair<std::string, bool>> order_keys(const OrderByClause& o);
// Output rows of a grouped SELECT, by the output positions of the keys.
bool compare_output_rows(const std::vector<size_t>& positions, const std::vector<bool>& desc, const ValueRow& x,
                         const ValueRow& y);
// Rows of a window partition by their key values, evaluated once per row.
bool compare_partition_rows(const std::vector<bool>& desc, const ValueRow& x_keys, const ValueRow& y_keys);
// Whether a stored row comes before the key values `keys`, its own keys
// being the columns `columns` (read in place, a missing one as NULL).
bool row_before_keys(const Row& row, const std::vector<const SqlExpr*>& columns, const std::vector<bool>& desc,
                     const ValueRow& keys);

}  // namespace tarvo::db
