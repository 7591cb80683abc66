// DROP TABLE, DROP INDEX and DROP VIEW.  A dropped table's catalog record
// is blanked on the page file (a reopened database no longer has it), and
// its schema, rows, indexes and index names leave memory together, so that
// a table created later under the same name starts with nothing stale.
#include <fmt/format.h>

#include "zovizavav/exec/change_rows.hpp"

namespace tarvo::db {

QueryResult exec_drop_table(ExecContext& cx, DropTable& s) {
    QueryEngine& e = cx.engine;
    std::string T = upper(s.name);
    {
        // The table's writer lock comes first: a writer holding it may read
        // the catalog (a subquery), so it is never awaited under a map lock.
        auto data = e.table(T);
        std::unique_lock<std::mutex> writer;
        if (data) writer = std::unique_lock(data->writer);
        std::unique_lock schemas(e.schemas_lock);
        if (!e.schemas.count(T)) {
            if (s.if_exists)
                return QueryResult::message(
                    fmt::format("Tabel '{}' tidak ada, operasi HAPUS_TABEL dilewati (IF EXISTS)", s.name));
            return QueryResult::error(fmt::format("Tabel '{}' tidak ditemukan", s.name));
        }
        std::unique_lock tables(e.tables_lock);
        auto it = e.tables.find(T);
        // Made again since it was looked up: the statement's turn comes again.
        if (it != e.tables.end() && it->second != data) {
            tables.unlock();
            schemas.unlock();
            if (writer) writer.unlock();
            return exec_drop_table(cx, s);
        }
        if (it != e.tables.end()) {
            std::lock_guard catalog(e.catalog_lock);
            UndoPages undo;
            // A schema record whose root page is 0 is skipped by the loader.
            auto blanked = chain_replace(*e.storage, e.catalog_tail, kPageTypeCatalog, it->second->catalog_loc, "{}",
                                         undo);
            if (!blanked) {
                undo_pages(*e.storage, undo);
                return QueryResult::error(blanked.release_error());
            }
            auto flushed = commit_pages(*e.storage, undo);
            if (!flushed) return QueryResult::error(flushed.release_error());
            e.tables.erase(it);
        }
        e.schemas.erase(T);
    }
    {
        std::unique_lock names(e.index_names_lock);
        std::unique_lock indexes(e.indexes_lock);
        for (auto it = e.index_names.begin(); it != e.index_names.end();)
            it = it->second.first == T ? e.index_names.erase(it) : std::next(it);
        std::string prefix = T + "_";
        for (auto it = e.indexes.begin(); it != e.indexes.end();)
            it = it->first.compare(0, prefix.size(), prefix) == 0 ? e.indexes.erase(it) : std::next(it);
        e.catalog_changed();
    }
    (void)e.wal->append(cx.txn, kWalDelete, 0, 0, s.name);
    return QueryResult::message(fmt::format("Tabel '{}' berhasil dihapus", s.name));
}

QueryResult exec_drop_index(ExecContext& cx, DropIndex& s) {
    QueryEngine& e = cx.engine;
    std::unique_lock names(e.index_names_lock);
    auto it = e.index_names.find(upper(s.name));
    if (it == e.index_names.end()) {
        if (s.if_exists) return QueryResult::message(fmt::format("Indeks '{}' tidak ada, dilewati", s.name));
        return QueryResult::error(fmt::format("Indeks '{}' tidak ditemukan", s.name));
    }
    {
        std::unique_lock indexes(e.indexes_lock);
        e.indexes.erase(it->second.first + "_" + it->second.second);
    }
    e.index_names.erase(it);
    e.catalog_changed();
    return QueryResult::message(fmt::format("Indeks '{}' berhasil dihapus", s.name));
}

QueryResult exec_drop_view(ExecContext& cx, DropView& s) {
    QueryEngine& e = cx.engine;
    std::unique_lock lock(e.views_lock);
    if (e.views.erase(upper(s.name))) return QueryResult::message(fmt::format("Tampilan (View) '{}' berhasil dihapus", s.name));
    if (s.if_exists) return QueryResult::message(fmt::format("Tampilan (View) '{}' tidak ada, dilewati", s.name));
    return QueryResult::error(fmt::format("Tampilan (View) '{}' tidak ditemukan", s.name));
}

}  // namespace tarvo::db
