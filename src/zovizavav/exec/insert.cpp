// INSERT of one row: values, serial numbers and defaults, NOT NULL, foreign
// keys, uniqueness through the table's key indexes, ON CONFLICT, then the
// record on the table's page chain (flushed before anything changes in
// memory), the log record, the change event and the in-memory version with
// its index entries.  The duplicate check, the page append and the
// publication run under the table's writer lock as one step.
#include <cctype>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/executor.hpp"
#include "zovizavav/exec/change_rows.hpp"
#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {

// Reads a column default's text as a value, trying each form in turn: an optional sign and digits
// that fit in 64 bits give an integer, a whole decimal number gives a float, a null, true or false
// keyword (in either spelling, any case) gives NULL or a boolean, and anything else stays text as
// written. An empty default matches no form and becomes empty text.
DbValue default_value_of(const std::string& text) {
    std::string_view t = text;
    std::string_view digits = t;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    bool all_digits = !digits.empty();
    for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
    if (all_digits) {
        int64_t v;
        // from_chars takes a leading '-' but not a '+', so only the '+' is stepped over; t is
        // non-empty here because all_digits needs a digit.
        const char* b = t.data() + (t[0] == '+' ? 1 : 0);
        auto r = std::from_chars(b, t.data() + t.size(), v);
        // Digits beyond the 64-bit range leave an error code and fall through to strtod, so
        // "99999999999999999999" becomes a float near 1e20.
        if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return DbValue::integer(v);
    }
    if (!t.empty()) {
        char* end = nullptr;
        double x = std::strtod(text.c_str(), &end);
        // Decimal forms only: strtod would also read hexadecimal.
        bool plain = !std::isspace(static_cast<unsigned char>(text[0])) && text.find_first_of("xX") == std::string::npos;
        // The number must use up the whole text: "1.5 " or "1.5x" stay text, and a leading space
        // is refused even though strtod would skip it.
        if (plain && end == text.c_str() + text.size()) return DbValue::floating(x);
    }
    // Keywords are tried only after both number forms, so no numeric text can reach them.
    if (eq_ignore_ascii_case(t, "null") || eq_ignore_ascii_case(t, "nihil")) return DbValue::null();
    if (eq_ignore_ascii_case(t, "true") || eq_ignore_ascii_case(t, "benar")) return DbValue::boolean(true);
    if (eq_ignore_ascii_case(t, "false") || eq_ignore_ascii_case(t, "salah")) return DbValue::boolean(false);
    return DbValue::text(text);
}

namespace {

// An absent key and a stored NULL count alike, so an explicit NULL still takes a serial number or
// a default and still fails NOT NULL.
bool is_missing(const Row& row, Symbol key) {
    const DbValue* v = row.find(key);
    return !v || v->is_null();
}

}  // namespace

// Gathers the indexes a write to table T keeps up to date: first those named T_column for the
// primary key and each UNIQUE column, keyed by the upper-cased column, then every index registered
// for T under table_column. An index reached twice keeps its first key.
std::vector<IndexedColumn> table_indexes(QueryEngine& e, const std::string& T, const TableSchema& schema) {
    std::vector<IndexedColumn> out;
    auto add = [&](const std::shared_ptr<BTreeIndex>& idx, Symbol key) {
        for (const IndexedColumn& c : out)
            if (c.index == idx) return;
        out.push_back({idx, key});
    };
    std::vector<std::string> columns;
    if (schema.primary_key) columns.push_back(*schema.primary_key);
    for (const ColumnDef& c : schema.column_defs)
        if (c.is_unique) columns.push_back(c.name);
    // The registered names are copied out and their lock released before the index map's lock is
    // taken, so the two are never held together here.
    std::vector<std::pair<std::string, std::string>> registered;
    {
        std::shared_lock lock(e.index_names_lock);
        for (const auto& [name, entry] : e.index_names)
            if (entry.first == T) registered.push_back(entry);
    }
    std::shared_lock lock(e.indexes_lock);
    for (const std::string& c : columns) {
        auto it = e.indexes.find(T + "_" + c);
        if (it != e.indexes.end()) add(it->second, column_key(upper(c)));
    }
    for (const auto& [table, column] : registered) {
        auto it = e.indexes.find(table + "_" + column);
        if (it != e.indexes.end()) add(it->second, column_key(column));
    }
    return out;
}

// Position of the lowest visible, non-empty version whose key equals v. With an index only its
// candidates are checked; without one, or when the lookup gives no answer, every position is
// scanned from 0, which also stops at the lowest.
std::optional<size_t> find_duplicate(ExecContext& cx, const VersionList::View& versions, Symbol key,
                                     const DbValue& v, const BTreeIndex* index) {
    auto holds = [&](size_t i) {
        const RowVersion& rv = versions[i];
        if (rv.row->empty() || !cx.visible(rv)) return false;
        const DbValue* x = rv.row->find(key);
        return x && db_value_eq(*x, v);
    };
    // Index entries at or past the view's size belong to versions published after the view was
    // taken and are skipped.
    if (auto locs = index ? index->get(index_key_of(v), versions.generation) : std::nullopt) {
        std::optional<size_t> best;
        for (const RowLocation& loc : *locs)
            if (loc.row_position < versions.size && (!best || loc.row_position < *best) && holds(loc.row_position))
                best = loc.row_position;
        return best;
    }
    for (size_t i = 0; i < versions.size; ++i)
        if (holds(i)) return i;
    return std::nullopt;
}

// One column named "affected" holding n, with the row count set to n as well.
QueryResult affected_result(int64_t n) {
    QueryResult r;
    r.kind = QueryResult::Kind::Rows;
    r.columns = {"affected"};
    r.rows.push_back({DbValue::integer(n)});
    r.count = static_cast<uint64_t>(n);
    return r;
}

// Index entries are added at the position the next slot will take, before the slot is filled and
// published; a reader whose view ends before that position ignores them, as find_duplicate does.
// Callers here hold the table's writer lock.
void publish_version(TableData& t, uint64_t xmin, std::shared_ptr<const Row> row, RecordLoc loc, uint32_t root,
                     const std::vector<IndexedColumn>& indexes) {
    size_t position = t.versions.view().size;
    for (const IndexedColumn& c : indexes)
        if (const DbValue* v = row->find(c.key)) c.index->insert(index_key_of(*v), root, static_cast<uint32_t>(position));
    RowVersion& slot = t.versions.next_slot();
    slot.xmin = xmin;
    slot.xmax.store(0, std::memory_order_release);
    slot.row = std::move(row);
    slot.loc = loc;
    t.versions.publish();
}

// The text lives in a per-thread buffer, so the returned view holds only until the next call on
// the same thread.
std::string_view version_record(const MvccHeader& h, const Row& row) {
    // The room a very long record took is given back rather than kept.
    static constexpr size_t kKeptBytes = 64 << 10;
    thread_local std::string buffer;
    // A buffer grown past 64 KiB by an earlier record is freed before reuse.
    if (buffer.capacity() > kKeptBytes) std::string().swap(buffer);
    buffer.clear();
    append_row_json(buffer, h, row);
    return buffer;
}

// Appends one record at the chain's tail and commits the pages gathered in undo, including any
// earlier changes the caller put there. On a failed append those pages are rolled back; the
// table's tail_page moves only once the commit succeeds.
Result<RecordLoc, std::string> store_version(QueryEngine& e, TableData& t, uint32_t& tail, const MvccHeader& h,
                                             const Row& row, PageUndo& undo) {
    auto loc = chain_append(*e.storage, tail, kPageTypeTable, version_record(h, row), undo);
    if (!loc) {
        undo_pages(*e.storage, undo);
        return loc;
    }
    TRY(commit_pages(*e.storage, undo));
    t.tail_page = tail;
    return loc;
}

// An error message when the parent table is missing or no version visible to this transaction
// holds v in the referenced column, otherwise nullopt. The parent's index on that column is used
// if one is found, else its versions are scanned.
std::optional<std::string> check_parent_value(ExecContext& cx, const ForeignKeyConstraint& fk, const DbValue& v) {
    QueryEngine& e = cx.engine;
    auto parent = e.table(upper(fk.foreign_table));
    if (!parent) return fmt::format("Tabel rujukan '{}' tidak ditemukan", fk.foreign_table);
    std::string P = upper(fk.foreign_table);
    Symbol q = column_key(upper(fk.foreign_column));
    TableSchema parent_schema;
    {
        std::shared_lock lock(e.schemas_lock);
        auto it = e.schemas.find(P);
        // A parent without a schema entry keeps the default schema, so only its registered indexes
        // are found.
        if (it != e.schemas.end()) parent_schema = it->second;
    }
    const BTreeIndex* index = nullptr;
    std::vector<IndexedColumn> parent_indexes = table_indexes(e, P, parent_schema);
    for (const IndexedColumn& c : parent_indexes)
        if (c.key == q) index = c.index.get();
    if (!find_duplicate(cx, parent->versions.view(), q, v, index))
        return fmt::format(
            "Pelanggaran Kunci Asing (Foreign Key Violation): Nilai '{}' pada kolom '{}' tidak ditemukan di "
            "tabel rujukan '{}({})'",
            db_value_to_display_string(v), fk.column, fk.foreign_table, fk.foreign_column);
    return std::nullopt;
}

std::string not_null_error(const std::string& column, const std::string& table) {
    return fmt::format("Pelanggaran constraint NOT NULL: kolom '{}' pada tabel '{}' tidak boleh NIHIL (NULL)", column,
                       table);
}

std::string unique_error(const std::string& table) {
    return fmt::format("Pelanggaran batasan UNIK / UNIQUE / PRIMARY KEY pada tabel '{}'", table);
}

namespace {

// ON CONFLICT DO UPDATE applied to the conflicting version at position p: the assignments are
// checked first, then the old record is rewritten on its page as ended by this transaction and the
// new version appended; only after both page writes are committed do the in-memory old version,
// the log, the change event and the new version change.
QueryResult do_update(ExecContext& cx, const std::string& T, const TableSchema& schema, TableData& t,
                      const VersionList::View& versions, size_t p, const OnConflict& oc,
                      const std::vector<IndexedColumn>& indexes, const std::string& table) {
    QueryEngine& e = cx.engine;
    auto literal = literal_assignments(oc.assignments);
    if (!literal) return QueryResult::error(literal.release_error());
    std::shared_ptr<const Row> row = assigned_copy(t, *versions[p].row, literal.value());
    if (auto err = check_assigned(cx, schema, table, literal.value())) return QueryResult::error(std::move(*err));
    if (auto err = check_changed_unique(cx, unique_columns(schema), table, versions, {p}, {row}, literal.value()))
        return QueryResult::error(std::move(*err));
    RowVersion& old = t.versions.at(p);
    UndoPages undo;
    uint32_t tail = t.tail_page;
    // The old version keeps its own xmin and takes this transaction as its xmax.
    MvccHeader ended{old.xmin, cx.txn};
    auto old_loc = chain_replace(*e.storage, tail, kPageTypeTable, old.loc, version_record(ended, *old.row), undo);
    if (!old_loc) return QueryResult::error(old_loc.release_error());
    // The same undo holds the old record's rewrite, so a failed append rolls that back too and
    // memory is left untouched.
    auto loc = store_version(e, t, tail, MvccHeader{cx.txn, 0}, *row, undo);
    if (!loc) return QueryResult::error(loc.release_error());
    old.loc = old_loc.value();
    old.xmax.store(cx.txn, std::memory_order_release);
    // A failed log append does not stop the statement; its event then carries 0 as the log number.
    auto lsn = e.wal->append(cx.txn, kWalUpdate, schema.root_page_id, 0, {});
    e.cdc->publish(cdc_change_event_new(lsn ? lsn.value() : 0, cx.txn, T, ChangeOp::Update, versions[p].row, row));
    publish_version(t, cx.txn, row, loc.value(), schema.root_page_id, indexes);
    return affected_result(1);
}

}  // namespace

QueryResult exec_insert(ExecContext& cx, Insert& s) {
    QueryEngine& e = cx.engine;
    std::string T = upper(s.table);
    // Built before the table's writer lock is held, placed in the table's
    // slab under it once every check passed.
    Row row;
    TableSchema schema;
    std::shared_ptr<TableData> t;
    bool counter_raised = false;
    {
        std::unique_lock lock(e.schemas_lock);
        auto it = e.schemas.find(T);
        if (it == e.schemas.end()) return QueryResult::error(fmt::format("Tabel '{}' tidak ditemukan", s.table));
        TableSchema& live = it->second;
        // Values pair with columns up to the shorter list: with three table columns, two values
        // and no column list, only the first two columns are set and the rest go to the default
        // step.
        size_t n = s.columns.empty() ? std::min(s.values.size(), live.columns.size())
                                     : std::min(s.values.size(), s.columns.size());
        row.fields.reserve(live.columns.size());
        for (size_t i = 0; i < n; ++i) {
            auto v = expr_to_literal_value(s.values[i]);
            if (!v) return QueryResult::error(v.release_error());
            const std::string& name = s.columns.empty() ? live.columns[i].first : s.columns[i];
            row.set(column_key(upper(name)), v.release_value());
        }
        // Serial numbers are taken under the exclusive schema lock, so concurrent inserts get
        // distinct numbers.
        for (const ColumnDef& c : live.column_defs) {
            Symbol key = column_key(upper(c.name));
            if (c.is_serial && is_missing(row, key)) {
                live.serial_counter += 1;
                e.catalog_changed();
                counter_raised = true;
                row.set(key, DbValue::integer(static_cast<int64_t>(live.serial_counter)));
            } else if (is_missing(row, key) && c.default_value) {
                row.set(key, default_value_of(*c.default_value));
            }
            // NOT NULL is tested after serials and defaults, so either of them satisfies it.
            if (c.not_null && is_missing(row, key))
                return QueryResult::error(not_null_error(c.name, s.table));
        }
        // The schema is copied so the checks below run without the schema lock.
        schema = live;
        t = e.table(T);
    }
    if (!t) return QueryResult::error(fmt::format("Data tabel '{}' belum diinisialisasi", s.table));

    // Foreign keys are checked before the writer lock is taken; an absent or NULL value needs no
    // parent.
    for (const ForeignKeyConstraint& fk : schema.foreign_keys) {
        const DbValue* v = row.find(column_key(upper(fk.column)));
        if (!v || v->is_null()) continue;
        if (auto err = check_parent_value(cx, fk, *v)) return QueryResult::error(std::move(*err));
    }

    std::vector<std::string> unique_cols;
    if (schema.primary_key) unique_cols.push_back(*schema.primary_key);
    // A UNIQUE column that is also the primary key (compared case-insensitively) is not listed
    // twice.
    for (const ColumnDef& c : schema.column_defs)
        if (c.is_unique && !(schema.primary_key && upper(*schema.primary_key) == upper(c.name)))
            unique_cols.push_back(c.name);

    // Held to the end of the function, so the duplicate checks, the page writes and the
    // publication happen as one step against other writers of this table.
    std::lock_guard writer(t->writer);
    // A raised serial counter changed the catalog, so the table's facts
    // would be read again for this one statement: the indexes are read
    // directly instead.
    std::shared_ptr<const std::vector<IndexedColumn>> kept_indexes =
        counter_raised ? std::make_shared<const std::vector<IndexedColumn>>(table_indexes(e, T, schema))
                       : write_indexes(e, *t, schema);
    const std::vector<IndexedColumn>& indexes = *kept_indexes;
    VersionList::View versions = t->versions.view();
    for (const std::string& col : unique_cols) {
        Symbol key = column_key(upper(col));
        const DbValue* v = row.find(key);
        if (!v || v->is_null()) continue;
        const BTreeIndex* index = nullptr;
        for (const IndexedColumn& c : indexes)
            if (c.key == key) index = c.index.get();
        auto dup = find_duplicate(cx, versions, key, *v, index);
        if (!dup) continue;
        // The first column with a duplicate decides the result: an error without ON CONFLICT, zero
        // rows for DO NOTHING, or an update of that duplicate's version; later unique columns are
        // not checked.
        if (!s.on_conflict)
            return QueryResult::error(unique_error(s.table));
        if (!s.on_conflict->do_update) return affected_result(0);
        return do_update(cx, T, schema, *t, versions, *dup, *s.on_conflict, indexes, s.table);
    }

    UndoPages undo;
    uint32_t tail = t->tail_page;
    // The raised counter goes into the same undo set as the record, so a failed record append
    // rolls back the stored counter too.
    if (counter_raised) {
        auto stored = store_serial_counter(e, *t, schema, undo);
        if (!stored) {
            undo_pages(*e.storage, undo);
            return QueryResult::error(stored.release_error());
        }
    }
    auto loc = store_version(e, *t, tail, MvccHeader{cx.txn, 0}, row, undo);
    if (!loc) return QueryResult::error(loc.release_error());

    auto lsn = e.wal->append(cx.txn, kWalInsert, schema.root_page_id, 0, {});
    // The row moves into the table's slab, and that one shared copy serves the change event, the
    // published version and RETURNING.
    std::shared_ptr<const Row> shared = t->slabs.take(std::move(row));
    e.cdc->publish(cdc_change_event_new(lsn ? lsn.value() : 0, cx.txn, T, ChangeOp::Insert, nullptr, shared));
    publish_version(*t, cx.txn, shared, loc.value(), schema.root_page_id, indexes);

    if (!s.returning) return affected_result(1);
    return returning_result(e, *s.returning, schema, {shared}, true);
}

}  // namespace tarvo::db
