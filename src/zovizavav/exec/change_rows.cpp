// Writing whole sets of versions: ended records rewritten in place, new
// records appended, one flush for the statement.
#include "zovizavav/exec/change_rows.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>

#include <fmt/format.h>

#include "zovizavav/exec/eval.hpp"
#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {

// The page chain is changed first, with every page change recorded in `undo`; memory is touched
// only after commit_pages succeeds. Any earlier failure puts all the statement's pages back and
// returns the error, with `t` left untouched.
Result<Unit, std::string> replace_versions(ExecContext& cx, const TableSchema& schema, TableData& t,
                                           const std::vector<size_t>& positions,
                                           const std::vector<std::shared_ptr<const Row>>* new_rows) {
    QueryEngine& e = cx.engine;
    UndoPages undo;
    // A local copy, because the chain calls may move the tail. It is written back to the table
    // only after the flush, so a failed statement leaves `t.tail_page` where it was.
    uint32_t tail = t.tail_page;
    // The locations of a few rows take no room from the heap.
    std::array<std::byte, 512> room;
    // Locations beyond the 512 bytes come from the arena's upstream resource. Everything is
    // released when the arena goes out of scope at return.
    std::pmr::monotonic_buffer_resource arena(room.data(), room.size());
    std::pmr::vector<RecordLoc> ended_locs(&arena), new_locs(&arena);
    ended_locs.reserve(positions.size());
    if (new_rows) new_locs.reserve(new_rows->size());
    for (size_t p : positions) {
        RowVersion& old = t.versions.at(p);
        // Ending a version changes only its xmax, mostly in place.
        auto patched = chain_patch(
            *e.storage, old.loc, [&](char* rec, size_t size) { return row_record_set_xmax(rec, size, cx.txn); }, undo);
        // Undoing here also restores the pages already changed for earlier positions, not only
        // this one.
        if (!patched) {
            undo_pages(*e.storage, undo);
            return Err(patched.release_error());
        }
        // True means the xmax was patched where the record lies, so its location stays. Otherwise
        // the whole record is written again with the same xmin and the new xmax, and its location
        // may change.
        if (patched.value()) {
            ended_locs.push_back(old.loc);
            continue;
        }
        // version_record's buffer lasts only until this thread's next call, so chain_replace must
        // take the bytes before another record is built.
        auto loc = chain_replace(*e.storage, tail, kPageTypeTable, old.loc,
                                 version_record(MvccHeader{old.xmin, cx.txn}, *old.row), undo);
        if (!loc) {
            undo_pages(*e.storage, undo);
            return Err(loc.release_error());
        }
        // ended_locs is filled in the order of `positions`, one entry each, so it can be read by
        // index after the commit.
        ended_locs.push_back(loc.value());
    }
    if (new_rows)
        for (const auto& row : *new_rows) {
            // A new version has xmin = this transaction and xmax 0, meaning not ended;
            // chain_append may advance `tail`.
            auto loc =
                chain_append(*e.storage, tail, kPageTypeTable, version_record(MvccHeader{cx.txn, 0}, *row), undo);
            if (!loc) {
                undo_pages(*e.storage, undo);
                return Err(loc.release_error());
            }
            new_locs.push_back(loc.value());
        }
    // TRY returns early on a failed commit, before any in-memory field of `t` has been changed.
    TRY(commit_pages(*e.storage, undo));
    t.tail_page = tail;
    for (size_t i = 0; i < positions.size(); ++i) {
        RowVersion& old = t.versions.at(positions[i]);
        // loc is set before the release store of xmax, so a reader that loads xmax with acquire
        // order also sees the new location.
        old.loc = ended_locs[i];
        old.xmax.store(cx.txn, std::memory_order_release);
    }
    if (new_rows) {
        // The index list is fetched once and shared by every new row published below.
        std::shared_ptr<const std::vector<IndexedColumn>> indexes = write_indexes(e, t, schema);
        for (size_t i = 0; i < new_rows->size(); ++i)
            publish_version(t, cx.txn, (*new_rows)[i], new_locs[i], schema.root_page_id, *indexes);
    }
    return Unit{};
}

// Each index is rebuilt from a fresh BTreeIndex and swapped in whole. Its entries are list
// positions in the current view, tagged with that view's generation, so lookups against another
// generation fall back to a scan.
void reindex_table(QueryEngine& e, const std::string& T, const TableSchema& schema, TableData& t) {
    VersionList::View versions = t.versions.view();
    for (const IndexedColumn& c : table_indexes(e, T, schema)) {
        BTreeIndex fresh(c.index->column());
        // Versions whose row has no value under the indexed key are left out of the index.
        for (size_t i = 0; i < versions.size; ++i)
            if (const DbValue* v = versions[i].row->find(c.key))
                fresh.insert(index_key_of(*v), schema.root_page_id, static_cast<uint32_t>(i));
        // The generation tells index_positions which version list these positions belong to.
        c.index->take_entries(fresh, versions.generation);
    }
}

// Column names are built first from the items, then one output row per changed row. For columns
// (A, B) and the items `*, X AS Y`, the names are A, B, then the alias item's text.
QueryResult returning_result(QueryEngine& e, const std::vector<SqlExpr>& items, const TableSchema& schema,
                             const std::vector<std::shared_ptr<const Row>>& rows, bool failure_ends) {
    QueryResult r;
    r.kind = QueryResult::Kind::Rows;
    for (const SqlExpr& item : items) {
        if (item.kind == ExprKind::Wildcard)
            for (const auto& [name, type] : schema.columns) r.columns.push_back(name);
        else if (item.kind == ExprKind::Column || item.kind == ExprKind::Alias)
            r.columns.push_back(item.text);
        else
            r.columns.push_back("kolom");
    }
    // A wildcard is expanded in schema column order, and a missing value becomes null. A plain
    // column reads its key directly; an alias or any other expression goes through eval_expr.
    for (const auto& row : rows) {
        std::vector<DbValue> out;
        for (const SqlExpr& item : items) {
            if (item.kind == ExprKind::Wildcard) {
                for (const auto& [name, type] : schema.columns) {
                    const DbValue* v = row->find(column_key(upper(name)));
                    out.push_back(v ? *v : DbValue::null());
                }
            } else if (item.kind == ExprKind::Column) {
                const DbValue* v = row->find(item.key);
                out.push_back(v ? *v : DbValue::null());
            } else {
                auto v = eval_expr(e, item, *row);
                // With failure_ends, the first failed evaluation drops every row built so far and
                // returns only the error.
                if (!v && failure_ends) return QueryResult::error(v.release_error());
                out.push_back(v ? v.release_value() : DbValue::null());
            }
        }
        r.rows.push_back(std::move(out));
    }
    // Equals the number of changed rows given, whether or not some RETURNING values failed and
    // became null.
    r.count = rows.size();
    return r;
}

// The shared schemas lock is held for the whole scan. A table's own foreign keys to itself are
// skipped by the name check, and the parent name is compared ignoring case.
std::vector<ReferencingKey> referencing_keys(QueryEngine& e, const std::string& T) {
    std::vector<ReferencingKey> out;
    std::shared_lock lock(e.schemas_lock);
    for (const auto& [name, schema] : e.schemas) {
        if (name == T) continue;
        for (const ForeignKeyConstraint& fk : schema.foreign_keys)
            if (eq_ignore_ascii_case(fk.foreign_table, T)) out.push_back({schema.name, fk});
    }
    return out;
}

namespace {

// The visible child rows (positions) whose key column holds one of the
// values, with the index of the value each holds; found through the
// column's index when it has one.
std::vector<std::pair<size_t, size_t>> children_holding(ExecContext& cx, const std::string& C,
                                                        const TableSchema& schema, const VersionList::View& versions,
                                                        const std::string& column, const std::vector<DbValue>& values) {
    // The list starts empty rather than absent. If every value is null, no lookup runs and no row
    // is checked, so nothing is found. If any non-null value has no index answer, the list is
    // dropped and every position is scanned.
    std::optional<std::vector<size_t>> candidates = std::vector<size_t>{};
    for (const DbValue& v : values) {
        if (v.is_null()) continue;
        auto found = key_lookup(cx.engine, C, schema, versions,
                                SqlExpr::binary(SqlExpr::column(column), SqlBinaryOp::Eq, SqlExpr::literal(v)));
        if (!found) {
            candidates.reset();
            break;
        }
        candidates->insert(candidates->end(), found->begin(), found->end());
    }
    if (candidates) {
        // Several values can list the same position, so duplicates are removed to check each row
        // once.
        std::sort(candidates->begin(), candidates->end());
        candidates->erase(std::unique(candidates->begin(), candidates->end()), candidates->end());
    }
    Symbol c = column_key(upper(column));
    std::vector<std::pair<size_t, size_t>> out;
    auto check = [&](size_t i) {
        const RowVersion& v = versions[i];
        // Rows that are empty, or not visible to this transaction, never count as children.
        if (v.row->empty() || !cx.visible(v)) return;
        const DbValue* x = v.row->find(c);
        if (!x) return;
        // A row is paired with the first non-null value it equals. A row matching several values
        // is reported once, for the lowest value index.
        for (size_t j = 0; j < values.size(); ++j)
            if (!values[j].is_null() && db_value_eq(*x, values[j])) {
                out.emplace_back(i, j);
                return;
            }
    };
    if (candidates) {
        for (size_t i : *candidates) check(i);
    } else {
        for (size_t i = 0; i < versions.size; ++i) check(i);
    }
    return out;
}

// Returns a copy made under the shared lock, so the caller can use the schema after the lock is
// released.
std::optional<TableSchema> schema_of(QueryEngine& e, const std::string& T) {
    std::shared_lock lock(e.schemas_lock);
    auto it = e.schemas.find(T);
    if (it == e.schemas.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// A child table without data or without a schema counts as referring to nothing.
bool child_refers_to(ExecContext& cx, const ReferencingKey& k, const std::vector<DbValue>& values) {
    std::string C = upper(k.child);
    auto t = cx.engine.table(C);
    auto schema = schema_of(cx.engine, C);
    if (!t || !schema) return false;
    return !children_holding(cx, C, *schema, t->versions.view(), k.fk.column, values).empty();
}

Result<Unit, std::string> change_children(ExecContext& cx, const ReferencingKey& k,
                                          const std::vector<std::pair<DbValue, DbValue>>& changes, bool remove) {
    QueryEngine& e = cx.engine;
    std::string C = upper(k.child);
    auto t = e.table(C);
    auto found = schema_of(e, C);
    // A missing child table or schema is success with nothing changed.
    if (!t || !found) return Unit{};
    const TableSchema& schema = *found;
    std::vector<DbValue> olds;
    for (const auto& [o, n] : changes) olds.push_back(o);
    Symbol key = column_key(upper(k.fk.column));
    // The writer lock is held from taking the view until the versions are replaced, so the
    // positions found stay valid for replace_versions.
    std::lock_guard writer(t->writer);
    VersionList::View versions = t->versions.view();
    std::vector<size_t> positions;
    std::vector<std::shared_ptr<const Row>> old_rows, new_rows;
    // j is the index of the matched old value, choosing which change's new value this row gets.
    for (auto [p, j] : children_holding(cx, C, schema, versions, k.fk.column, olds)) {
        positions.push_back(p);
        old_rows.push_back(versions[p].row);
        if (remove) continue;
        const Row& held = *versions[p].row;
        // The second argument is 0 when the row already holds the key and 1 otherwise.
        std::shared_ptr<Row> row = t->slabs.copy(held, held.find(key) ? 0 : 1);
        row->set(key, changes[j].second);
        new_rows.push_back(std::move(row));
    }
    // No matching child means no page writes and no change events.
    if (positions.empty()) return Unit{};
    // A null new-row list makes replace_versions only end the versions, which deletes the rows.
    TRY(replace_versions(cx, schema, *t, positions, remove ? nullptr : &new_rows));
    // Events are published only after the storage and memory changes have succeeded. Each carries
    // the row as it was and, for an update, its new row.
    for (size_t i = 0; i < positions.size(); ++i)
        e.cdc->publish(cdc_change_event_new(0, cx.txn, schema.name, remove ? ChangeOp::Delete : ChangeOp::Update,
                                            old_rows[i], remove ? nullptr : new_rows[i]));
    return Unit{};
}

namespace {

bool names_column(std::string_view ref, std::string_view T, std::string_view column) {
    // ref is the column, or T.column.
    if (eq_ignore_ascii_case(ref, column)) return true;
    // The length test comes first so both substr calls stay in range. For T "T" and column "ID",
    // the ref "t.id" has length 4 = 1 + 1 + 2, a '.' at offset 1, and equal parts.
    return ref.size() == T.size() + 1 + column.size() && ref[T.size()] == '.' &&
           eq_ignore_ascii_case(ref.substr(0, T.size()), T) && eq_ignore_ascii_case(ref.substr(T.size() + 1), column);
}

// The stamp is the caller's, read before anything here. A catalog change during the read gives a
// newer stamp, so the facts are read again on the next call.
std::shared_ptr<TableFacts> read_facts(QueryEngine& e, const std::string& T, uint64_t stamp) {
    auto f = std::make_shared<TableFacts>();
    f->stamp = stamp;
    {
        std::shared_lock lock(e.schemas_lock);
        auto it = e.schemas.find(T);
        // Null when the table has no schema; table_facts then keeps whatever facts it had.
        if (it == e.schemas.end()) return nullptr;
        f->schema = it->second;
    }
    const TableSchema& schema = f->schema;
    f->indexes = table_indexes(e, upper(schema.name), schema);
    f->referring = referencing_keys(e, T);
    f->unique_columns = unique_columns(schema);
    for (const auto& [name, type] : schema.columns) f->column_keys.emplace_back(name, column_key(upper(name)));
    std::vector<std::string> columns;
    // The primary key's column comes first, then the columns of this table's named indexes,
    // matching the order find_index tries them.
    if (schema.primary_key) columns.push_back(*schema.primary_key);
    {
        std::shared_lock lock(e.index_names_lock);
        for (const auto& [name, entry] : e.index_names)
            if (entry.first == T) columns.push_back(entry.second);
    }
    std::shared_lock lock(e.indexes_lock);
    for (std::string& column : columns) {
        // Indexes are found under the name T + "_" + column; a column with no such entry is kept
        // with a null index.
        auto it = column.empty() ? e.indexes.end() : e.indexes.find(T + "_" + column);
        f->lookups.emplace_back(std::move(column), it == e.indexes.end() ? nullptr : it->second);
    }
    return f;
}

}  // namespace

// The stamp is loaded before the cached facts, so kept facts are reused only if they were read at
// exactly the current catalog state.
std::shared_ptr<const TableFacts> table_facts(QueryEngine& e, std::string_view name, TableData& t) {
    uint64_t stamp = e.catalog_changes.load(std::memory_order_acquire);
    std::shared_ptr<const TableFacts> kept = t.facts.load(std::memory_order_acquire);
    if (kept && kept->stamp == stamp) return kept;
    std::shared_ptr<const TableFacts> fresh = read_facts(e, upper(name), stamp);
    // A null result is not stored, so a table that lost its schema returns null without clearing
    // the old facts.
    if (fresh) t.facts.store(fresh, std::memory_order_release);
    return fresh;
}

std::shared_ptr<const std::vector<IndexedColumn>> write_indexes(QueryEngine& e, TableData& t,
                                                                const TableSchema& schema) {
    // The aliasing pointer keeps the whole facts object alive for as long as the index list is
    // used.
    if (std::shared_ptr<const TableFacts> facts = table_facts(e, schema.name, t))
        return std::shared_ptr<const std::vector<IndexedColumn>>(facts, &facts->indexes);
    // Without facts, the indexes are read straight from the catalog each time.
    return std::make_shared<const std::vector<IndexedColumn>>(table_indexes(e, upper(schema.name), schema));
}

Result<ChangeTarget, std::string> change_target(QueryEngine& e, const std::string& written) {
    ChangeTarget out;
    out.T = upper(written);
    out.data = e.table(out.T);
    if (out.data) out.facts = table_facts(e, out.T, *out.data);
    // A missing table and a table whose schema exists but whose data is not yet loaded give
    // different errors.
    if (!out.facts) {
        bool known;
        {
            std::shared_lock lock(e.schemas_lock);
            known = e.schemas.count(out.T) != 0;
        }
        if (!known) return Err(fmt::format("Tabel '{}' tidak ditemukan", written));
        return Err(fmt::format("Data tabel '{}' belum diinisialisasi", written));
    }
    return out;
}

namespace {

// WHERE column = literal (either side): the column and the literal.
std::optional<std::pair<const SqlExpr*, const DbValue*>> index_candidate(const std::optional<SqlExpr>& where) {
    // Only a top-level equality qualifies; an equality joined with AND or OR is not a candidate.
    if (!where || where->kind != ExprKind::Binary || where->op != SqlBinaryOp::Eq) return std::nullopt;
    const SqlExpr& l = where->kids[0];
    const SqlExpr& r = where->kids[1];
    if (l.kind == ExprKind::Column && r.kind == ExprKind::Literal) return std::make_pair(&l, &r.value);
    if (r.kind == ExprKind::Column && l.kind == ExprKind::Literal) return std::make_pair(&r, &l.value);
    return std::nullopt;
}

// The index that answers WHERE column = literal, if any.
std::shared_ptr<BTreeIndex> find_index(QueryEngine& e, const std::string& T, const TableSchema& schema,
                                       std::string_view ref) {
    std::string column;
    // The primary key is tried before the named indexes, and the first named index of T that the
    // reference names wins.
    if (schema.primary_key && names_column(ref, T, *schema.primary_key)) {
        column = *schema.primary_key;
    } else {
        std::shared_lock lock(e.index_names_lock);
        for (const auto& [name, entry] : e.index_names)
            if (entry.first == T && names_column(ref, T, entry.second)) {
                column = entry.second;
                break;
            }
    }
    if (column.empty()) return nullptr;
    std::shared_lock lock(e.indexes_lock);
    auto it = e.indexes.find(T + "_" + column);
    return it == e.indexes.end() ? nullptr : it->second;
}

// The positions `index` lists for the literal, as key_lookup gives them, in
// `out`; false when the index does not answer.
bool index_positions(const BTreeIndex* index, const DbValue& literal, const VersionList::View& versions,
                     std::vector<size_t>& out) {
    // positions() returns false when the index maps another generation of the list, so the caller
    // scans instead.
    if (!index || !index->positions(index_key_of(literal), versions.generation, out)) return false;
    // Positions at or past the view's size are dropped, and the rest are sorted and made unique,
    // giving list order.
    std::erase_if(out, [&](size_t p) { return p >= versions.size; });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// WHERE column = literal with an integer or text literal: the column's reference and the literal.
std::optional<std::pair<std::string_view, const DbValue*>> key_candidate(const std::optional<SqlExpr>& where) {
    auto candidate = index_candidate(where);
    // Only integer or text literals are looked up; any other literal type makes the caller scan.
    if (!candidate || !(candidate->second->is_int() || candidate->second->is_text())) return std::nullopt;
    return std::make_pair(std::string_view(candidate->first->text), candidate->second);
}

}  // namespace

std::optional<std::vector<size_t>> key_lookup(QueryEngine& e, const std::string& T, const TableSchema& schema,
                                              const VersionList::View& versions, const std::optional<SqlExpr>& where) {
    auto candidate = key_candidate(where);
    if (!candidate) return std::nullopt;
    std::vector<size_t> out;
    if (!index_positions(find_index(e, T, schema, candidate->first).get(), *candidate->second, versions, out))
        return std::nullopt;
    return out;
}

Result<std::vector<size_t>, std::string> pick_rows(ExecContext& cx, const std::string& T, const TableFacts* facts,
                                                   const VersionList::View& versions,
                                                   const std::optional<SqlExpr>& where) {
    // Invisible versions are never kept, no WHERE keeps every visible one, and an evaluation error
    // ends the pick through TRY.
    auto kept = [&](size_t i) -> Result<bool, std::string> {
        const RowVersion& v = versions[i];
        if (!cx.visible(v)) return false;
        return !where || TRY(eval_condition(cx.engine, *where, *v.row));
    };
    std::vector<size_t> positions;
    bool answered = false;
    // Without facts, or without a suitable equality, the whole list is scanned. Only the first
    // lookup column the reference names is tried; if its index does not answer, the scan follows.
    if (auto candidate = facts ? key_candidate(where) : std::nullopt) {
        for (const auto& [column, index] : facts->lookups)
            if (names_column(candidate->first, T, column)) {
                answered = index_positions(index.get(), *candidate->second, versions, positions);
                break;
            }
    }
    if (answered) {
        // The candidates the condition keeps stay where they are, in order.
        size_t n = 0;
        for (size_t j = 0; j < positions.size(); ++j)
            if (TRY(kept(positions[j]))) positions[n++] = positions[j];
        positions.resize(n);
    } else {
        for (size_t i = 0; i < versions.size; ++i)
            if (TRY(kept(i))) positions.push_back(i);
    }
    return positions;
}

// `changes` is taken by value because SET NULL rewrites each new value before the list is queued.
std::optional<std::string> plan_child_changes(ExecContext& cx, const ReferencingKey& k,
                                              std::vector<std::pair<DbValue, DbValue>> changes,
                                              std::optional<ForeignKeyAction> action, const std::string& table,
                                              std::string_view verb, ChildChanges& actions) {
    // No changed values means no child can be affected, so nothing is queued or checked.
    if (changes.empty()) return std::nullopt;
    if (action == ForeignKeyAction::Cascade || action == ForeignKeyAction::SetNull) {
        if (action == ForeignKeyAction::SetNull)
            for (auto& c : changes) c.second = DbValue::null();
        actions.emplace_back(k, std::move(changes));
        return std::nullopt;
    }
    std::vector<DbValue> olds;
    for (const auto& c : changes) olds.push_back(c.first);
    // Under any other action the statement is refused only if some visible child row still holds
    // an old value.
    if (!child_refers_to(cx, k, olds)) return std::nullopt;
    return fmt::format(
        "Pelanggaran Kunci Asing (Foreign Key Violation): Baris pada '{}' tidak dapat {} karena masih dirujuk oleh "
        "tabel '{}'",
        table, verb, k.child);
}

}  // namespace tarvo::db
