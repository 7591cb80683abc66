// The pieces every statement that writes rows shares: the table's indexes,
// the constraint checks and their texts, and the steps that put versions on
// the page chain and into memory.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zovizavav/exec/executor.hpp"
#include "zovizavav/storage/thread_kept.hpp"

namespace tarvo::db {

// The indexes a write keeps up to date, each with the row key it reads.
struct IndexedColumn {
    std::shared_ptr<BTreeIndex> index;
    Symbol key;
};

std::vector<IndexedColumn> table_indexes(QueryEngine& e, const std::string& T, const TableSchema& schema);

// The first visible version (lowest position) holding `v` under `key`,
// found through the column's index, or by a scan when it has none: the
// duplicate of a unique value, or the parent row of a foreign key.
std::optional<size_t> find_duplicate(ExecContext& cx, const VersionList::View& versions, Symbol key,
                                     const DbValue& v, const BTreeIndex* index);

// The parent row of a foreign-key value exists; otherwise the error text.
std::optional<std::string> check_parent_value(ExecContext& cx, const ForeignKeyConstraint& fk, const DbValue& v);

// A DEFAULT text as a value: integer, float, null / true / false words, text.
DbValue default_value_of(const std::string& text);

std::string not_null_error(const std::string& column, const std::string& table);
std::string unique_error(const std::string& table);

// One SET item: the column as written, its row key, its literal value.
struct Assigned {
    std::string name;
    Symbol key;
    DbValue value;
};
// `known`: names with their row keys (TableFacts::column_keys), used for a
// column written exactly so instead of interning its name again.
Result<std::vector<Assigned>, std::string> literal_assignments(
    const std::vector<std::pair<std::string, SqlExpr>>& assignments,
    const std::vector<std::pair<std::string, Symbol>>& known = {});
// The new version of `row` with the assigned values, placed in the table's
// slab (under its writer lock).
std::shared_ptr<const Row> assigned_copy(TableData& t, const Row& row, const std::vector<Assigned>& assigned);

// The assigned values keep the table's NOT NULL columns and foreign keys
// (INSERT's texts); otherwise the error.
std::optional<std::string> check_assigned(ExecContext& cx, const TableSchema& schema, const std::string& table,
                                          const std::vector<Assigned>& assigned);

// The PRIMARY KEY column, then the UNIQUE ones, each with its row key.
std::vector<std::pair<std::string, Symbol>> unique_columns(const TableSchema& schema);

// The new rows of the versions at `positions` keep every PRIMARY KEY and
// UNIQUE column (`unique`, as unique_columns gives them) they assign unique
// among themselves and against the visible rows left alone; otherwise
// INSERT's text.
std::optional<std::string> check_changed_unique(ExecContext& cx,
                                                const std::vector<std::pair<std::string, Symbol>>& unique,
                                                const std::string& table,
                                                const VersionList::View& versions, const std::vector<size_t>& positions,
                                                const std::vector<std::shared_ptr<const Row>>& new_rows,
                                                const std::vector<Assigned>& assigned);

// ["affected"] = n.
QueryResult affected_result(int64_t n);

// Rebuilds every index of the table over its version list as it stands
// (after a compaction moved positions).  The caller holds the writer lock.
void reindex_table(QueryEngine& e, const std::string& T, const TableSchema& schema, TableData& t);

// Appends the version to memory and to every index of the table.
void publish_version(TableData& t, uint64_t xmin, std::shared_ptr<const Row> row, RecordLoc loc, uint32_t root,
                     const std::vector<IndexedColumn>& indexes);

// The record of a version (row_to_json's bytes) in a buffer the thread
// keeps for the next record: valid until the thread's next call.
std::string_view version_record(const MvccHeader& h, const Row& row);

// Appends a version's record to the table's chain and flushes the pool with
// the statement's earlier page changes (`undo`); on failure they are all put
// back and the table's tail stays where it was.
Result<RecordLoc, std::string> store_version(QueryEngine& e, TableData& t, uint32_t& tail, const MvccHeader& h,
                                             const Row& row, PageUndo& undo);

// Ends the versions at `positions` (xmax = the statement's transaction) and,
// when `new_rows` is given, appends one new version per position: first on
// the page chain, flushed as one step (on failure nothing changes), then in
// memory and the indexes.  The caller holds the table's writer lock.
Result<Unit, std::string> replace_versions(ExecContext& cx, const TableSchema& schema, TableData& t,
                                           const std::vector<size_t>& positions,
                                           const std::vector<std::shared_ptr<const Row>>* new_rows);

// RETURNING over changed rows: a column's name, an alias, else "kolom"; a
// value that fails to evaluate is null, or (failure_ends, INSERT's rule) the
// statement's error, the rows staying changed.
QueryResult returning_result(QueryEngine& e, const std::vector<SqlExpr>& items, const TableSchema& schema,
                             const std::vector<std::shared_ptr<const Row>>& rows, bool failure_ends = false);

// A foreign key of another table that refers to a table.
struct ReferencingKey {
    std::string child;  // the referring table's name as its schema stores it
    ForeignKeyConstraint fk;
};

// Every foreign key of the other tables whose parent is T (upper-cased).
std::vector<ReferencingKey> referencing_keys(QueryEngine& e, const std::string& T);

// Some visible row of the child holds one of `values` under the key's column.
bool child_refers_to(ExecContext& cx, const ReferencingKey& k, const std::vector<DbValue>& values);

// The child rows holding `changes[i].first` under the key's column are
// deleted (`remove`) or get a new version with that column set to
// `changes[i].second`; each change is published with LSN 0.  Rows of the
// child that another change reaches again are changed once.
Result<Unit, std::string> change_children(ExecContext& cx, const ReferencingKey& k,
                                          const std::vector<std::pair<DbValue, DbValue>>& changes, bool remove);

// What statements that change a table's rows read of the catalog: read
// once per state of it (the engine's `catalog_changes`) and kept with the
// table, so that a statement neither copies the schema nor searches the
// index maps again.
struct TableFacts {
    uint64_t stamp = 0;  // catalog_changes before the facts were read
    TableSchema schema;
    std::vector<IndexedColumn> indexes;     // table_indexes
    std::vector<ReferencingKey> referring;  // referencing_keys
    // The PRIMARY KEY and UNIQUE columns, each with its row key.
    std::vector<std::pair<std::string, Symbol>> unique_columns;
    // Every column's name with its row key.
    std::vector<std::pair<std::string, Symbol>> column_keys;
    // The columns whose index may answer WHERE column = literal, in the
    // order key_lookup tries them (the primary key's, then those of the
    // table's named indexes by index name), each with that index if any.
    std::vector<std::pair<std::string, std::shared_ptr<BTreeIndex>>> lookups;
};

// The facts of the table named `name` (in any case) whose rows `t` holds,
// as the catalog stands now: read again only when it changed since they
// were; null when the table has no schema.
std::shared_ptr<const TableFacts> table_facts(QueryEngine& e, std::string_view name, TableData& t);

// The indexes a write to the table keeps up to date (table_indexes), from
// its facts while they hold.
std::shared_ptr<const std::vector<IndexedColumn>> write_indexes(QueryEngine& e, TableData& t,
                                                                const TableSchema& schema);

// A statement's list of rows, its room kept by the thread.
using RowList = std::vector<std::shared_ptr<const Row>>;
inline size_t room(const RowList& rows) { return rows.capacity(); }
using KeptRows = ThreadKept<RowList, 64>;

// The table a statement changes, by its name as written: its schema and
// its rows, or "Tabel '{}' tidak ditemukan" / "Data tabel '{}' belum
// diinisialisasi".
struct ChangeTarget {
    std::string T;  // upper-cased
    std::shared_ptr<const TableFacts> facts;
    std::shared_ptr<TableData> data;
    const TableSchema& schema() const { return facts->schema; }
};
Result<ChangeTarget, std::string> change_target(QueryEngine& e, const std::string& written);

// WHERE column = literal (integer or text, either side) on the table's key
// or an indexed column: the positions the index lists for the literal, in
// list order, among them every version holding it.  Nothing when no index
// answers (or it maps another generation of the list): the caller scans.
std::optional<std::vector<size_t>> key_lookup(QueryEngine& e, const std::string& T, const TableSchema& schema,
                                              const VersionList::View& versions, const std::optional<SqlExpr>& where);

// The visible versions the WHERE condition keeps, in list order, found
// as `key_lookup` finds them through the indexes `facts` names (taken under
// the writer lock), else by a scan; an evaluation error is the statement's
// error.
Result<std::vector<size_t>, std::string> pick_rows(ExecContext& cx, const std::string& T, const TableFacts* facts,
                                                   const VersionList::View& versions,
                                                   const std::optional<SqlExpr>& where);

using ChildChanges = std::vector<std::pair<ReferencingKey, std::vector<std::pair<DbValue, DbValue>>>>;

// One referring key's changes (old parent value, child's new value): under
// CASCADE or SET NULL they are queued on `actions` (SET NULL with null as
// the new value); under any other action a child still holding an old value
// refuses the statement ("... tidak dapat {verb} ...").
std::optional<std::string> plan_child_changes(ExecContext& cx, const ReferencingKey& k,
                                              std::vector<std::pair<DbValue, DbValue>> changes,
                                              std::optional<ForeignKeyAction> action, const std::string& table,
                                              std::string_view verb, ChildChanges& actions);

}  // namespace tarvo::db
