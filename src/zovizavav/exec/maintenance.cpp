// SHOW TABLES and SHOW COLUMNS: the catalog as rows.
#include <fmt/format.h>

#include "zovizavav/exec/executor.hpp"

namespace tarvo::db {

QueryResult exec_show_tables(ExecContext& cx, ShowTables&) {
    QueryEngine& e = cx.engine;
    QueryResult r;
    r.kind = QueryResult::Kind::Rows;
    r.columns = {"table_name", "table_type"};
    {
        std::shared_lock schemas(e.schemas_lock);
        std::shared_lock views(e.views_lock);
        for (const auto& [name, schema] : e.schemas) r.rows.push_back({DbValue::text(name), DbValue::text("BASE TABLE")});
        for (const auto& [name, view] : e.views) r.rows.push_back({DbValue::text(name), DbValue::text("VIEW")});
    }
    {
        // A materialized view's stored result is a table of its own.
        std::shared_lock lock(e.materialized_lock);
        for (const auto& [name, m] : e.materialized_views)
            r.rows.push_back({DbValue::text(name), DbValue::text("BASE TABLE")});
    }
    r.count = r.rows.size();
    return r;
}

QueryResult exec_show_columns(ExecContext& cx, ShowColumns& s) {
    QueryEngine& e = cx.engine;
    QueryResult r;
    r.kind = QueryResult::Kind::Rows;
    r.columns = {"column_name", "data_type", "is_nullable", "column_default", "is_primary_key", "is_unique"};
    std::shared_lock lock(e.schemas_lock);
    auto it = e.schemas.find(upper(s.table));
    if (it == e.schemas.end()) return QueryResult::error(fmt::format("Tabel '{}' tidak ditemukan", s.table));
    const TableSchema& schema = it->second;
    if (!schema.column_defs.empty()) {
        for (const ColumnDef& c : schema.column_defs)
            r.rows.push_back({DbValue::text(c.name), DbValue::text(c.col_type), DbValue::text(c.not_null ? "NO" : "YES"),
                              c.default_value ? DbValue::text(*c.default_value) : DbValue::null(),
                              DbValue::boolean(c.is_primary_key), DbValue::boolean(c.is_unique)});
    } else {
        for (const auto& [name, type] : schema.columns)
            r.rows.push_back({DbValue::text(name), DbValue::text(type), DbValue::text("YES"), DbValue::null(),
                              DbValue::boolean(schema.primary_key && eq_ignore_ascii_case(*schema.primary_key, name)),
                              DbValue::boolean(false)});
    }
    r.count = r.rows.size();
    return r;
}

}  // namespace tarvo::db
