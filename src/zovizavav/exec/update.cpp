// UPDATE: every visible row the WHERE condition keeps gets a new version
// with the assigned literal values; the old version ends.  The assigned
// values are checked like INSERT's (NOT NULL, foreign keys, uniqueness
// against the rows the statement leaves alone), and a referenced value
// changes only under an ON UPDATE CASCADE or SET NULL key.  Picking,
// checking and writing run under the table's writer lock as one step; the
// referring tables follow afterwards, one level deep.
#include <algorithm>

#include <fmt/format.h>

#include "zovizavav/exec/change_rows.hpp"
#include "zovizavav/exec/eval.hpp"

namespace tarvo::db {

namespace {

// The rows the statement changes, with their new values, break no
// uniqueness: not among themselves, not against the rows left alone.
bool keeps_unique(ExecContext& cx, const VersionList::View& versions, const std::vector<size_t>& positions,
                  const std::vector<std::shared_ptr<const Row>>& new_rows, Symbol key) {
    // Marks every position the statement rewrites, so the scan against the untouched rows skips
    // their old versions; a row that keeps its own value, say SET id = 5 on the row whose id is
    // already 5, then never collides with itself.
    std::vector<bool> changed(versions.size, false);
    for (size_t p : positions) changed[p] = true;
    for (size_t i = 0; i < new_rows.size(); ++i) {
        const DbValue* v = new_rows[i]->find(key);
        // A NULL or absent new value never conflicts, so any number of changed rows may set the
        // key to NULL.
        if (!v || v->is_null()) continue;
        // Each new row is compared only with the ones before it, so each pair is checked once; two
        // picked rows both given SET code = 7 fail here.
        for (size_t j = 0; j < i; ++j) {
            const DbValue* w = new_rows[j]->find(key);
            if (w && db_value_eq(*v, *w)) return false;
        }
        for (size_t p = 0; p < versions.size; ++p) {
            const RowVersion& rv = versions[p];
            // Old versions being replaced, empty rows and versions this transaction cannot see
            // take no part in the comparison.
            if (changed[p] || rv.row->empty() || !cx.visible(rv)) continue;
            const DbValue* w = rv.row->find(key);
            if (w && db_value_eq(*v, *w)) return false;
        }
    }
    return true;
}

}  // namespace

// Resolves each SET column to its row key and literal value, in the statement's order; the first
// assignment whose expression does not reduce to a literal ends the call with that error through
// TRY.
Result<std::vector<Assigned>, std::string> literal_assignments(
    const std::vector<std::pair<std::string, SqlExpr>>& assignments,
    const std::vector<std::pair<std::string, Symbol>>& known) {
    std::vector<Assigned> out;
    out.reserve(assignments.size());
    for (const auto& [col, expr] : assignments) {
        // The name must match a known column exactly as written; otherwise the key is built from
        // the upper-cased name.
        auto same = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == col; });
        Symbol key = same != known.end() ? same->second : column_key(upper(col));
        out.push_back({col, key, TRY(expr_to_literal_value(expr))});
    }
    return out;
}

// Counts the assigned keys the row does not yet hold, so the slab copy is made with room for them,
// then writes the values in order; a column assigned twice keeps the later value.
std::shared_ptr<const Row> assigned_copy(TableData& t, const Row& row, const std::vector<Assigned>& assigned) {
    size_t added = 0;
    for (const Assigned& a : assigned) added += row.find(a.key) ? 0 : 1;
    std::shared_ptr<Row> out = t.slabs.copy(row, added);
    for (const Assigned& a : assigned) out->set(a.key, a.value);
    return out;
}

// Checks only the assigned values, never the rest of the row: NOT NULL by case-insensitive name,
// and each non-null value of a foreign key column against its parent through check_parent_value.
// The first error found is returned.
std::optional<std::string> check_assigned(ExecContext& cx, const TableSchema& schema, const std::string& table,
                                          const std::vector<Assigned>& assigned) {
    for (const Assigned& a : assigned) {
        for (const ColumnDef& c : schema.column_defs)
            if (c.not_null && a.value.is_null() && eq_ignore_ascii_case(c.name, a.name))
                return not_null_error(c.name, table);
        for (const ForeignKeyConstraint& fk : schema.foreign_keys)
            if (!a.value.is_null() && eq_ignore_ascii_case(fk.column, a.name))
                if (auto err = check_parent_value(cx, fk, a.value)) return err;
    }
    return std::nullopt;
}

// Lists the primary key first, then each UNIQUE column, each paired with the key of its
// upper-cased name.
std::vector<std::pair<std::string, Symbol>> unique_columns(const TableSchema& schema) {
    std::vector<std::pair<std::string, Symbol>> out;
    if (schema.primary_key) out.emplace_back(*schema.primary_key, column_key(upper(*schema.primary_key)));
    for (const ColumnDef& c : schema.column_defs)
        if (c.is_unique) out.emplace_back(c.name, column_key(upper(c.name)));
    return out;
}

// Only unique columns that some assignment names, compared without case, are checked. The others
// keep their old values in every changed row, and keeps_unique then checks the new rows among
// themselves and against the visible rows left alone.
std::optional<std::string> check_changed_unique(ExecContext& cx,
                                                const std::vector<std::pair<std::string, Symbol>>& unique,
                                                const std::string& table, const VersionList::View& versions,
                                                const std::vector<size_t>& positions,
                                                const std::vector<std::shared_ptr<const Row>>& new_rows,
                                                const std::vector<Assigned>& assigned) {
    for (const auto& [col, key] : unique) {
        bool touched = false;
        for (const Assigned& a : assigned) touched = touched || eq_ignore_ascii_case(a.name, col);
        if (touched && !keeps_unique(cx, versions, positions, new_rows, key)) return unique_error(table);
    }
    return std::nullopt;
}

// Resolves the table and reduces the assignments to literals, then under the writer lock picks the
// rows, builds their new versions, checks uniqueness, plans the child changes and writes. After
// the lock it logs to the WAL, publishes one event per row and only then applies the child
// changes.
QueryResult exec_update(ExecContext& cx, Update& s) {
    QueryEngine& e = cx.engine;
    auto target = change_target(e, s.table);
    if (!target) return QueryResult::error(target.release_error());
    const std::string& T = target.value().T;
    const TableFacts& facts = *target.value().facts;
    const TableSchema& schema = facts.schema;
    const std::shared_ptr<TableData>& t = target.value().data;
    // These checks need no rows, so they run before the writer lock is taken and can fail without
    // touching the table.
    auto literal = literal_assignments(s.assignments, facts.column_keys);
    if (!literal) return QueryResult::error(literal.release_error());
    const std::vector<Assigned>& assigned = literal.value();
    if (auto err = check_assigned(cx, schema, s.table, assigned)) return QueryResult::error(std::move(*err));

    const std::vector<ReferencingKey>& children = facts.referring;
    ChildChanges actions;
    KeptRows old_list, new_list;
    RowList& old_rows = old_list.list();
    RowList& new_rows = new_list.list();
    {
        std::lock_guard writer(t->writer);
        VersionList::View versions = t->versions.view();
        // pick_rows is given facts read under the writer lock; the checks further down still use
        // the facts from change_target.
        std::shared_ptr<const TableFacts> now = table_facts(e, T, *t);
        auto picked = pick_rows(cx, T, now.get(), versions, s.where_clause);
        if (!picked) return QueryResult::error(picked.release_error());
        std::vector<size_t> positions = picked.release_value();
        // old_rows and new_rows stay parallel: entry i of each belongs to the same picked
        // position.
        for (size_t i : positions) {
            old_rows.push_back(versions[i].row);
            new_rows.push_back(assigned_copy(*t, *versions[i].row, assigned));
        }
        // With no matching row nothing is written, logged or published; RETURNING gets an empty
        // result, otherwise the count is 0.
        if (positions.empty()) {
            if (s.returning) return returning_result(e, *s.returning, schema, {});
            return affected_result(0);
        }
        if (auto err = check_changed_unique(cx, facts.unique_columns, s.table, versions, positions, new_rows, assigned))
            return QueryResult::error(std::move(*err));
        // For each key that refers to this table, collects (old, new) pairs of the referenced
        // column where a non-null value changes; a parent whose id goes from 3 to 4 gives the pair
        // (3, 4). plan_child_changes turns the pairs into actions according to the key's ON UPDATE
        // rule, and its error ends the statement before anything is written.
        for (const ReferencingKey& k : children) {
            Symbol parent_key = column_key(upper(k.fk.foreign_column));
            std::vector<std::pair<DbValue, DbValue>> changes;
            for (size_t i = 0; i < old_rows.size(); ++i) {
                const DbValue* o = old_rows[i]->find(parent_key);
                const DbValue* n = new_rows[i]->find(parent_key);
                if (o && n && !o->is_null() && !db_value_eq(*o, *n)) changes.emplace_back(*o, *n);
            }
            if (auto err = plan_child_changes(cx, k, std::move(changes), k.fk.on_update, s.table, "diubah", actions))
                return QueryResult::error(std::move(*err));
        }
        // Writing comes last under the lock, so each earlier error returns with the table
        // unchanged.
        auto written = replace_versions(cx, schema, *t, positions, &new_rows);
        if (!written) return QueryResult::error(written.release_error());
    }
    // A failed append is not an error here; the events then carry LSN 0.
    auto lsn = e.wal->append(cx.txn, kWalUpdate, schema.root_page_id, 0, {});
    // The events take the rows over; only RETURNING reads the new ones again.
    for (size_t i = 0; i < old_rows.size(); ++i)
        e.cdc->publish(cdc_change_event_new(lsn ? lsn.value() : 0, cx.txn, T, ChangeOp::Update, std::move(old_rows[i]),
                                            s.returning ? new_rows[i] : std::move(new_rows[i])));
    // The planned child changes run after the table's lock has been released and after the events
    // have been published.
    for (const auto& [k, changes] : actions) {
        auto done = change_children(cx, k, changes, false);
        if (!done) return QueryResult::error(done.release_error());
    }
    // new_rows still holds every row here, because with RETURNING the events were handed copies
    // instead of the moved rows.
    if (s.returning) return returning_result(e, *s.returning, schema, new_rows);
    return affected_result(static_cast<int64_t>(new_rows.size()));
}

}  // namespace tarvo::db
