// Where a FROM or JOIN name finds its rows: a CTE of the running WITH first
// (it shadows a stored table of its name for that statement alone), then a
// stored table, a materialized view, and for FROM a view, whose query runs
// anew each time it is read.
#include <fmt/format.h>

#include "zovizavav/exec/query.hpp"

namespace tarvo::db {

namespace {

// The CTEs of the WITH statements running on this thread, innermost last.
thread_local std::vector<std::pair<std::string, std::shared_ptr<const MemoryTable>>> cte_tables;

}  // namespace

// The constructor records the stack depth, and the destructor cuts the stack back to it. This
// drops every CTE added since, including those of nested scopes, so scopes must end in the reverse
// order of their creation on the thread.
CteScope::CteScope() : mark_(cte_tables.size()) {}
CteScope::~CteScope() { cte_tables.resize(mark_); }

void CteScope::add(const std::string& upper_name, std::shared_ptr<const MemoryTable> t) {
    cte_tables.emplace_back(upper_name, std::move(t));
}

// The search runs from the newest entry, so an inner WITH's CTE hides an outer one of the same
// name. Callers pass names already upper-cased, as exec_with does.
std::shared_ptr<const MemoryTable> CteScope::find(const std::string& upper_name) {
    for (auto it = cte_tables.rbegin(); it != cte_tables.rend(); ++it)
        if (it->first == upper_name) return it->second;
    return nullptr;
}

// Each value is stored under the key of its upper-cased column name. With columns a and b, a
// three-value row loses its third value and a one-value row leaves b unset.
std::shared_ptr<MemoryTable> memory_table_from(const std::string& upper_name, const QueryResult& r) {
    auto t = std::make_shared<MemoryTable>();
    t->schema.name = upper_name;
    t->schema.columns = columns_as_text_defs(r.columns);
    std::vector<Symbol> keys;
    keys.reserve(r.columns.size());
    for (const std::string& c : r.columns) keys.push_back(column_key(upper(c)));
    t->rows.reserve(r.rows.size());
    for (const ValueRow& values : r.rows) {
        Row row;
        for (size_t i = 0; i < values.size() && i < keys.size(); ++i) row.set(keys[i], values[i]);
        t->rows.push_back(std::move(row));
    }
    return t;
}

// Each lookup releases its lock before the next. For a stored table, no rows are gathered here,
// only the version view; gather_visible fills them. A schema whose data is gone yields Missing.
Result<SourceKind, QueryResult> open_source(ExecContext& cx, const std::string& T, const std::string& written,
                                            bool views_allowed, RowSource& out) {
    if (auto cte = CteScope::find(T)) {
        out.schema = cte->schema;
        out.memory = std::move(cte);
        // These row pointers point into out.memory, which keeps the CTE table alive while they are
        // used.
        for (const Row& r : out.memory->rows) out.rows.push_back(&r);
        return SourceKind::Memory;
    }
    QueryEngine& e = cx.engine;
    {
        std::shared_lock lock(e.schemas_lock);
        auto it = e.schemas.find(T);
        if (it != e.schemas.end()) {
            out.schema = it->second;
            out.data = e.table(T);
            if (!out.data) return SourceKind::Missing;
            out.versions = out.data->versions.view();
            return SourceKind::Table;
        }
    }
    {
        std::shared_lock lock(e.materialized_lock);
        auto it = e.materialized_views.find(T);
        if (it != e.materialized_views.end()) {
            out.schema = it->second.data->schema;
            out.memory = it->second.data;
            for (const Row& r : out.memory->rows) out.rows.push_back(&r);
            return SourceKind::Memory;
        }
    }
    // When views are not allowed, as for JOIN, the lookup stops before views.
    if (!views_allowed) return SourceKind::Missing;
    std::optional<SqlStatement> query;
    {
        std::shared_lock lock(e.views_lock);
        auto it = e.views.find(T);
        // The view's query is copied under the lock and run after it is released; running it
        // consumes the copy, so the stored view stays intact.
        if (it != e.views.end()) query = it->second;
    }
    if (!query) return SourceKind::Missing;
    QueryResult r = exec_statement(e, std::move(*query), cx.txn);
    if (r.is_error()) return Err(std::move(r));
    if (r.kind != QueryResult::Kind::Rows)
        return Err(QueryResult::error(fmt::format("Tampilan (View) '{}' tidak menghasilkan baris", written)));
    auto table = memory_table_from(T, r);
    out.schema = table->schema;
    out.memory = std::move(table);
    for (const Row& row : out.memory->rows) out.rows.push_back(&row);
    return SourceKind::View;
}

// Needs the version view set by open_source for a Table source. Space is reserved for every
// version, though only visible rows are added, and the callback returns true to keep the walk
// going.
void gather_visible(ExecContext& cx, RowSource& src) {
    src.rows.reserve(src.versions.size);
    for_each_visible(cx, src, [&](RowPtr row) {
        src.rows.push_back(row);
        return true;
    });
}

}  // namespace tarvo::db
