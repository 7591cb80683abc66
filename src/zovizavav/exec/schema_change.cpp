// ALTER TABLE: ADD COLUMN, DROP COLUMN, RENAME COLUMN and ALTER COLUMN
// TYPE.  The changed definition replaces the table's catalog record and,
// when the column's values are concerned, every stored version (whatever
// its visibility) is rewritten on the page chain, so a reopened database
// shows the change; the pages are flushed before memory changes, and a
// failure changes nothing.  No value is converted.
#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "zovizavav/exec/change_rows.hpp"
#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {

namespace {

std::string column_missing(const std::string& column, const std::string& table) {
    return fmt::format("Kolom '{}' tidak ditemukan pada tabel '{}'", column, table);
}

std::string column_exists(const std::string& column, const std::string& table) {
    return fmt::format("Kolom '{}' sudah ada pada tabel '{}'", column, table);
}

// `edit` changes a copy of the definition (or gives the error); `change`,
// when given, changes a copy of every stored row.
QueryResult alter_table(ExecContext& cx, const std::string& written,
                        const std::function<std::optional<std::string>(TableSchema&)>& edit,
                        const std::function<void(Row&)>& change, std::string done) {
    // Order of work: check the table, edit a copy of the schema, rewrite stored rows and the
    // catalog record on pages, flush, then update memory. Any error before the flush leaves memory
    // as it was.
    QueryEngine& e = cx.engine;
    std::string T = upper(written);
    std::string missing = fmt::format("Tabel '{}' tidak ditemukan", written);
    auto t = e.table(T);
    if (!t) return QueryResult::error(missing);
    // The table's writer lock and the exclusive schema lock are held for the whole change, so no
    // row write or schema read interleaves with it.
    std::lock_guard writer(t->writer);
    std::unique_lock schemas(e.schemas_lock);
    auto it = e.schemas.find(T);
    // A table dropped (and perhaps made again) since it was looked up.
    if (it == e.schemas.end() || e.table(T) != t) return QueryResult::error(missing);
    TableSchema schema = it->second;
    // The edit works on a copy, so a rejected edit returns before any page is touched.
    if (auto err = edit(schema)) return QueryResult::error(std::move(*err));

    UndoPages undo;
    // A local copy of the chain tail; `t->tail_page` takes it only after the pages are flushed.
    uint32_t tail = t->tail_page;
    VersionList::View versions = t->versions.view();
    std::vector<std::shared_ptr<const Row>> rows;
    std::vector<RecordLoc> locs;
    // Without `change` (a type change) no row is rewritten, only the catalog record.
    if (change) {
        for (size_t i = 0; i < versions.size; ++i) {
            const RowVersion& v = versions[i];
            // Room for the one field an added column brings.
            std::shared_ptr<Row> row = t->slabs.copy(*v.row, 1);
            change(*row);
            // Writes the changed record in place of the old one, collecting each page change in
            // `undo`; it may move the tail and gives the record's new location.
            auto loc = chain_replace(*e.storage, tail, kPageTypeTable, v.loc, row_to_json(v.header(), *row), undo);
            if (!loc) {
                // Rolls back the pages already written for earlier rows before returning the
                // error.
                undo_pages(*e.storage, undo);
                return QueryResult::error(loc.release_error());
            }
            rows.push_back(std::move(row));
            locs.push_back(loc.value());
        }
    }
    std::lock_guard catalog(e.catalog_lock);
    auto catalog_loc = chain_replace(*e.storage, e.catalog_tail, kPageTypeCatalog, t->catalog_loc,
                                     table_schema_to_json(schema), undo);
    if (!catalog_loc) {
        undo_pages(*e.storage, undo);
        return QueryResult::error(catalog_loc.release_error());
    }
    // Flushes every page collected in `undo`; only after this succeeds is memory changed.
    auto flushed = commit_pages(*e.storage, undo);
    if (!flushed) return QueryResult::error(flushed.release_error());

    t->catalog_loc = catalog_loc.value();
    // The serial counter of the new schema is recorded as the stored one.
    t->stored_serial = schema.serial_counter;
    t->tail_page = tail;
    it->second = std::move(schema);
    e.catalog_changed();
    if (change) {
        size_t i = 0;
        // The callback ignores the version it is given and hands out the new rows by index, one
        // per call, in the order they were written.
        t->versions.rebuild([&](const RowVersion&) { return rows[i++]; });
        // Each version gets the location its rewritten record was given.
        for (i = 0; i < locs.size(); ++i) t->versions.at(i).loc = locs[i];
    }
    return QueryResult::message(std::move(done));
}

void remove_field(Row& row, Symbol key) {
    // Removes every field of that key, not just the first.
    std::erase_if(row.fields, [&](const auto& f) { return f.first == key; });
}

}  // namespace

QueryResult exec_alter_add_column(ExecContext& cx, AlterTableAddColumn& s) {
    // A column matching the new name in any letter case is refused; otherwise the column goes to
    // both the column list and the definitions.
    auto edit = [&](TableSchema& schema) -> std::optional<std::string> {
        if (names_contain_ignore_case(schema.columns, s.column)) return column_exists(s.column, s.table);
        schema.columns.emplace_back(s.column, s.col_type);
        ColumnDef def;
        def.name = s.column;
        def.col_type = s.col_type;
        def.not_null = s.not_null;
        def.default_value = s.default_value;
        schema.column_defs.push_back(std::move(def));
        return std::nullopt;
    };
    Symbol key = column_key(upper(s.column));
    // Every stored row gets the default, or NULL when there is none.
    DbValue fill = s.default_value ? default_value_of(*s.default_value) : DbValue::null();
    return alter_table(cx, s.table, edit, [&](Row& row) { row.set(key, fill); },
                       fmt::format("Kolom '{}' berhasil ditambahkan ke tabel '{}'", s.column, s.table));
}

QueryResult exec_alter_drop_column(ExecContext& cx, AlterTableDropColumn& s) {
    auto edit = [&](TableSchema& schema) -> std::optional<std::string> {
        size_t before = schema.columns.size();
        std::erase_if(schema.columns, [&](const auto& c) { return eq_ignore_ascii_case(c.first, s.column); });
        // Nothing removed means no column of that name in any case.
        if (schema.columns.size() == before) return column_missing(s.column, s.table);
        std::erase_if(schema.column_defs, [&](const ColumnDef& c) { return eq_ignore_ascii_case(c.name, s.column); });
        return std::nullopt;
    };
    Symbol key = column_key(upper(s.column));
    // Every stored row loses the field.
    return alter_table(cx, s.table, edit, [&](Row& row) { remove_field(row, key); },
                       fmt::format("Kolom '{}' berhasil dihapus dari tabel '{}'", s.column, s.table));
}

QueryResult exec_alter_rename_column(ExecContext& cx, AlterTableRenameColumn& s) {
    auto edit = [&](TableSchema& schema) -> std::optional<std::string> {
        bool found = false;
        for (auto& [name, type] : schema.columns) {
            // Another column of the new name would lose its values.
            if (eq_ignore_ascii_case(name, s.new_name) && !eq_ignore_ascii_case(name, s.old_name))
                return column_exists(s.new_name, s.table);
            found = found || eq_ignore_ascii_case(name, s.old_name);
        }
        if (!found) return column_missing(s.old_name, s.table);
        // Both the column list and the definitions are renamed, matching the old name in any case.
        for (auto& [name, type] : schema.columns)
            if (eq_ignore_ascii_case(name, s.old_name)) name = s.new_name;
        for (ColumnDef& c : schema.column_defs)
            if (eq_ignore_ascii_case(c.name, s.old_name)) c.name = s.new_name;
        return std::nullopt;
    };
    Symbol old_key = column_key(upper(s.old_name)), new_key = column_key(upper(s.new_name));
    // A row without the old field is left as it is; otherwise the value leaves the old key and is
    // set under the new one.
    auto move_value = [&](Row& row) {
        const DbValue* v = row.find(old_key);
        if (!v) return;
        DbValue value = *v;
        remove_field(row, old_key);
        row.set(new_key, std::move(value));
    };
    return alter_table(cx, s.table, edit, move_value,
                       fmt::format("Kolom '{}.{}' berhasil diganti namanya menjadi '{}'", s.table, s.old_name,
                                   s.new_name));
}

QueryResult exec_alter_change_type(ExecContext& cx, AlterTableChangeType& s) {
    auto edit = [&](TableSchema& schema) -> std::optional<std::string> {
        bool found = false;
        for (auto& [name, type] : schema.columns)
            if (eq_ignore_ascii_case(name, s.column)) {
                // Each column matching in any case takes the new type.
                type = s.new_type;
                found = true;
            }
        if (!found) return column_missing(s.column, s.table);
        for (ColumnDef& c : schema.column_defs)
            if (eq_ignore_ascii_case(c.name, s.column)) c.col_type = s.new_type;
        return std::nullopt;
    };
    // No change function: stored values keep their old form under the new type.
    return alter_table(cx, s.table, edit, nullptr,
                       fmt::format("Tipe kolom '{}.{}' berhasil diubah menjadi '{}'", s.table, s.column, s.new_type));
}

}  // namespace tarvo::db
