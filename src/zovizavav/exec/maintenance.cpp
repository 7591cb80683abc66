// VACUUM, ANALYZE, SHOW TABLES and SHOW COLUMNS.
//
// VACUUM drops every ended version (xmax set: every session runs as one
// transaction, so no reader can still see it) from memory and from the
// table's page chain, repacks the live rows into fresh slabs when the
// table's slabs hold more than twice what they need, then rebuilds the
// table's indexes, whose positions the compaction moved.
#include <fmt/format.h>

#include "zovizavav/exec/change_rows.hpp"

namespace tarvo::db {

namespace {

// The ended versions of one table leave its page chain, then its list.
Result<uint64_t, std::string> vacuum_table(QueryEngine& e, const std::string& T, const TableSchema& schema,
                                           TableData& t) {
    std::lock_guard writer(t.writer);
    VersionList::View versions = t.versions.view();
    UndoPages undo;
    uint64_t dead = 0;
    for (size_t i = 0; i < versions.size; ++i) {
        if (versions[i].header().xmax == 0) continue;
        ++dead;
        auto removed = chain_remove(*e.storage, versions[i].loc, undo);
        if (!removed) {
            undo_pages(*e.storage, undo);
            return Err(removed.release_error());
        }
    }
    if (dead > 0) TRY(commit_pages(*e.storage, undo));
    size_t needed = 0;
    for (size_t i = 0; i < versions.size; ++i)
        if (versions[i].header().xmax == 0) needed += RowSlabs::placed_bytes(*versions[i].row);
    if (t.slabs.live_bytes() > 2 * needed) {
        // The live rows move to fresh slabs, in their order: the slabs that
        // held ended versions (or rows of failed statements) go once no
        // reader holds them.  Below that waste the rows stay where they
        // are, as a row the change history holds would be kept twice.
        t.slabs.restart();
        t.versions.rebuild([&](const RowVersion& v) -> std::shared_ptr<const Row> {
            if (v.header().xmax != 0) return nullptr;
            return t.slabs.copy(*v.row);
        });
    } else if (dead > 0) {
        t.versions.rebuild([](const RowVersion& v) { return v.header().xmax == 0 ? v.row : nullptr; });
    }
    if (dead > 0) reindex_table(e, T, schema, t);
    return dead;
}

}  // namespace

QueryResult exec_vacuum(ExecContext& cx, VacuumDb& s) {
    QueryEngine& e = cx.engine;
    std::vector<std::pair<std::string, TableSchema>> targets;
    {
        std::shared_lock lock(e.schemas_lock);
        if (s.table) {
            auto it = e.schemas.find(upper(*s.table));
            if (it != e.schemas.end()) targets.emplace_back(it->first, it->second);
        } else {
            for (const auto& [name, schema] : e.schemas) targets.emplace_back(name, schema);
        }
    }
    uint64_t total = 0;
    for (const auto& [T, schema] : targets) {
        auto t = e.table(T);
        if (!t) continue;
        auto dead = vacuum_table(e, T, schema, *t);
        if (!dead) return QueryResult::error(dead.release_error());
        total += dead.value();
    }
    return QueryResult::message(
        fmt::format("Operasi VACUUM selesai: {} baris mati (dead tuples) berhasil dipadatkan", total));
}

QueryResult exec_analyze(ExecContext& cx, AnalyzeTable& s) { return exec_analyze_table(cx.engine, s.table, cx.txn); }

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
