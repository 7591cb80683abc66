// CREATE TABLE and CREATE INDEX.  A new table gets its root page, its record
// on the catalog chain (flushed before the table exists in memory), a log
// record and the indexes its primary key and unique columns imply.  An index
// made by CREATE INDEX lives in memory only.
#include <fmt/format.h>

#include "zovizavav/exec/executor.hpp"
#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {

// The schemas lock is held exclusively throughout, so two statements cannot create the same name
// at once. The catalog record is flushed before the table becomes visible in memory.
QueryResult exec_create_table(ExecContext& cx, CreateTable& s) {
    QueryEngine& e = cx.engine;
    std::string T = upper(s.name);
    std::unique_lock schemas_lock(e.schemas_lock);
    if (e.schemas.count(T)) {
        if (s.if_not_exists)
            return QueryResult::message(
                fmt::format("Tabel '{}' sudah ada, operasi BUAT_TABEL dilewati (IF NOT EXISTS)", s.name));
        return QueryResult::error(fmt::format("Tabel '{}' sudah ada!", s.name));
    }
    // The root page is allocated before any checks can fail on the catalog chain; it is flushed in
    // the same commit as the catalog record.
    Page root = e.storage->allocate(kPageTypeTable);

    TableSchema schema;
    schema.name = T;
    schema.columns = s.columns;
    schema.column_defs = s.column_defs;
    // Without column definitions, each column gets a default definition. Only the column named by
    // the primary key, compared ignoring case, is marked NOT NULL, UNIQUE and primary key.
    if (schema.column_defs.empty())
        for (const auto& [name, type] : s.columns) {
            ColumnDef c;
            c.name = name;
            c.col_type = type;
            bool key = s.primary_key && eq_ignore_ascii_case(*s.primary_key, name);
            c.not_null = c.is_unique = c.is_primary_key = key;
            schema.column_defs.push_back(std::move(c));
        }
    schema.primary_key = s.primary_key;
    schema.foreign_keys = s.foreign_keys;
    schema.root_page_id = root.page_id;

    auto data = std::make_shared<TableData>();
    // An empty table's chain starts and ends at its root page.
    data->tail_page = schema.root_page_id;
    {
        UndoPages undo;
        static_cast<PageUndo&>(undo).keep_whole(root);  // flushed with the catalog record
        std::lock_guard catalog(e.catalog_lock);
        auto loc = chain_append(*e.storage, e.catalog_tail, kPageTypeCatalog, table_schema_to_json(schema), undo);
        // On a failed append, the pages changed so far are put back and the table is not
        // registered.
        if (!loc) {
            undo_pages(*e.storage, undo);
            return QueryResult::error(loc.release_error());
        }
        auto done = commit_pages(*e.storage, undo);
        if (!done) return QueryResult::error(done.release_error());
        data->catalog_loc = loc.value();
    }

    uint32_t root_id = schema.root_page_id;
    // The schema, data and indexes are registered only after the catalog record is on disk.
    e.schemas.emplace(T, schema);
    {
        std::unique_lock tables_lock(e.tables_lock);
        e.tables[T] = data;
        std::unique_lock indexes_lock(e.indexes_lock);
        // Indexes are registered under T + "_" + column: the primary key's, plus one per other
        // unique column.
        if (schema.primary_key)
            e.indexes[T + "_" + *schema.primary_key] = std::make_shared<BTreeIndex>(*schema.primary_key);
        for (const ColumnDef& c : schema.column_defs)
            if (c.is_unique && !(schema.primary_key && c.name == *schema.primary_key))
                e.indexes[T + "_" + c.name] = std::make_shared<BTreeIndex>(c.name);
    }
    // Marks the catalog as changed, so the cached facts of every table are read again.
    e.catalog_changed();
    (void)e.wal->append(cx.txn, kWalInsert, root_id, 0, s.name);
    return QueryResult::message(fmt::format("Tabel '{}' berhasil dibuat (Root Page: {})", s.name, root_id));
}

// The index is registered under T + "_" + C in the index map, and its name under N.
QueryResult exec_create_index(ExecContext& cx, CreateIndex& s) {
    QueryEngine& e = cx.engine;
    std::string N = upper(s.name), T = upper(s.table), C = upper(s.column);
    if (s.if_not_exists) {
        std::shared_lock lock(e.index_names_lock);
        if (e.index_names.count(N)) return QueryResult::message(fmt::format("Indeks '{}' sudah ada, dilewati", s.name));
    }
    uint32_t root = 0;
    std::shared_ptr<TableData> data;
    {
        std::shared_lock lock(e.schemas_lock);
        auto it = e.schemas.find(T);
        if (it == e.schemas.end()) return QueryResult::error(fmt::format("Tabel '{}' tidak ditemukan", s.table));
        if (!names_contain_ignore_case(it->second.columns, s.column))
            return QueryResult::error(
                fmt::format("Kolom '{}' tidak ditemukan pada tabel '{}'", s.column, s.table));
        root = it->second.root_page_id;
        data = e.table(T);
    }
    std::shared_ptr<BTreeIndex> index;
    // The index is put in the index map before its name. The catalog is then marked changed so
    // table facts pick it up.
    auto register_index = [&] {
        {
            std::unique_lock indexes_lock(e.indexes_lock);
            e.indexes[T + "_" + C] = index;
        }
        std::unique_lock names_lock(e.index_names_lock);
        e.index_names[N] = {T, C};
        e.catalog_changed();
    };
    // A table without data gets an empty index.
    if (!data) {
        index = std::make_shared<BTreeIndex>(s.column);
        register_index();
    } else {
        // Held while the index is built and registered, so that no insert
        // publishes a row the new index misses.
        std::lock_guard writer(data->writer);
        VersionList::View versions = data->versions.view();
        // The index is tagged with the view's generation, so its positions are trusted only for
        // that version list.
        index = std::make_shared<BTreeIndex>(s.column, versions.generation);
        Symbol key = column_key(C);
        // Duplicates are detected by each value's display text.
        std::unordered_map<std::string, bool> seen;
        for (size_t i = 0; i < versions.size; ++i) {
            const RowVersion& v = versions[i];
            const DbValue* value = v.row->find(key);
            if (!value) continue;
            // Every version is listed, so that a lookup finds what a scan
            // finds; uniqueness counts the visible ones.
            if (s.is_unique && !value->is_null() && cx.visible(v)) {
                std::string text = db_value_to_display_string(*value);
                // A duplicate returns before the index is registered, so the half-built index is
                // simply dropped.
                if (!seen.emplace(text, true).second)
                    return QueryResult::error(fmt::format(
                        "Pelanggaran batasan UNIK: Nilai duplikat '{}' pada kolom '{}.{}'", text, s.table, s.column));
            }
            // Each entry points to the table's root page and the version's position in the list.
            index->insert(index_key_of(*value), root, static_cast<uint32_t>(i));
        }
        register_index();
    }
    return QueryResult::message(fmt::format("Indeks{} '{}' berhasil dibuat pada {}({})", s.is_unique ? " unik" : "",
                                            s.name, s.table, s.column));
}

}  // namespace tarvo::db
