// BEGIN, COMMIT, ROLLBACK and savepoints.  Every session runs as one
// transaction id, so BEGIN only reports a new id (and holds back the disk
// sync each statement otherwise ends with until COMMIT or ROLLBACK), and
// ROLLBACK marks the statement's id aborted without undoing a row.  A savepoint keeps every
// table's versions (sharing the rows, which never change); ROLLBACK TO puts
// them back, on the page chain as in memory, so a reopened database shows
// the restored rows; a table made after the savepoint comes back empty.
#include <fmt/format.h>

#include "zovizavav/exec/change_rows.hpp"
#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {

namespace {

uint64_t log_and_publish(ExecContext& cx, uint8_t kind, uint64_t txn, ChangeOp op) {
    auto lsn = cx.engine.wal->append(txn, kind, 0, 0, {});
    uint64_t at = lsn ? lsn.value() : 0;
    cx.engine.cdc->publish(cdc_change_event_new(at, txn, "", op, nullptr, nullptr));
    return at;
}

// The end of a transaction's hold: its log records and pages go to the
// file, the pages synced; a failed write is the statement's failure.
std::optional<std::string> end_hold(QueryEngine& e) {
    (void)e.wal->hold(false);
    e.storage->hold_sync(false);
    auto flushed = e.storage->flush_all();
    if (!flushed) return storage_write_error(flushed.error());
    return std::nullopt;
}

void forget_savepoints(QueryEngine& e, uint64_t txn) {
    std::unique_lock lock(e.savepoints_lock);
    for (auto it = e.savepoints.begin(); it != e.savepoints.end();)
        it = it->first.first == txn ? e.savepoints.erase(it) : std::next(it);
}

// One table back to the saved versions: its records leave the chain, the
// saved ones are appended, the pages flushed; then the list and indexes.
Result<Unit, std::string> restore_table(QueryEngine& e, const std::string& T, const TableSchema& schema,
                                        TableData& t, const std::vector<QueryEngine::SavedVersion>& saved) {
    std::lock_guard writer(t.writer);
    VersionList::View versions = t.versions.view();
    UndoPages undo;
    uint32_t tail = t.tail_page;
    std::vector<RecordLoc> locs;
    auto write = [&]() -> Result<Unit, std::string> {
        for (size_t i = 0; i < versions.size; ++i) TRY(chain_remove(*e.storage, versions[i].loc, undo));
        for (const auto& v : saved)
            locs.push_back(TRY(chain_append(*e.storage, tail, kPageTypeTable,
                                            row_to_json(MvccHeader{v.xmin, v.xmax}, *v.row), undo)));
        return Unit{};
    };
    if (auto written = write(); !written) {
        undo_pages(*e.storage, undo);
        return written;
    }
    TRY(commit_pages(*e.storage, undo));
    t.tail_page = tail;
    t.versions.replace([&](VersionList& fresh) {
        for (size_t i = 0; i < saved.size(); ++i) {
            RowVersion& slot = fresh.next_slot();
            slot.xmin = saved[i].xmin;
            slot.xmax.store(saved[i].xmax, std::memory_order_relaxed);
            slot.row = saved[i].row;
            slot.loc = locs[i];
            fresh.publish();
        }
    });
    reindex_table(e, T, schema, t);
    return Unit{};
}

}  // namespace

QueryResult exec_begin(ExecContext& cx, BeginTransaction&) {
    uint64_t id = cx.engine.txn_manager->begin();
    cx.engine.storage->hold_sync(true);
    (void)cx.engine.wal->hold(true);
    log_and_publish(cx, kWalBegin, id, ChangeOp::Begin);
    return QueryResult::message(fmt::format("Transaksi dimulai [TX ID: {}]", id));
}

QueryResult exec_commit(ExecContext& cx, CommitTransaction&) {
    QueryEngine& e = cx.engine;
    e.txn_manager->commit(cx.txn);
    log_and_publish(cx, kWalCommit, cx.txn, ChangeOp::Commit);
    auto failed = end_hold(e);
    forget_savepoints(e, cx.txn);
    if (failed) return QueryResult::error(std::move(*failed));
    return QueryResult::message(fmt::format("Transaksi dikonfirmasi [TX ID: {} KOMIT]", cx.txn));
}

QueryResult exec_rollback(ExecContext& cx, RollbackTransaction&) {
    cx.engine.txn_manager->abort(cx.txn);
    log_and_publish(cx, kWalRollback, cx.txn, ChangeOp::Rollback);
    // The rows stay: they reach the disk now as after a COMMIT.
    auto failed = end_hold(cx.engine);
    forget_savepoints(cx.engine, cx.txn);
    if (failed) return QueryResult::error(std::move(*failed));
    return QueryResult::message(fmt::format("Transaksi dibatalkan [TX ID: {} ROLLBACK]", cx.txn));
}

QueryResult exec_savepoint(ExecContext& cx, Savepoint& s) {
    QueryEngine& e = cx.engine;
    std::vector<std::pair<std::string, std::shared_ptr<TableData>>> tables;
    {
        std::shared_lock lock(e.tables_lock);
        for (const auto& [name, data] : e.tables) tables.emplace_back(name, data);
    }
    auto saved = std::make_shared<QueryEngine::SavedTables>();
    for (const auto& [name, data] : tables) {
        VersionList::View versions = data->versions.view();
        auto& list = (*saved)[name];
        list.reserve(versions.size);
        for (size_t i = 0; i < versions.size; ++i) {
            MvccHeader h = versions[i].header();
            list.push_back({h.xmin, h.xmax, versions[i].row});
        }
    }
    {
        std::unique_lock lock(e.savepoints_lock);
        e.savepoints[{cx.txn, upper(s.name)}] = std::move(saved);
    }
    return QueryResult::message(fmt::format("Titik simpan '{}' berhasil dibuat [TX ID: {}]", s.name, cx.txn));
}

QueryResult exec_rollback_to_savepoint(ExecContext& cx, RollbackToSavepoint& s) {
    QueryEngine& e = cx.engine;
    std::shared_ptr<const QueryEngine::SavedTables> saved;
    {
        std::shared_lock lock(e.savepoints_lock);
        auto it = e.savepoints.find({cx.txn, upper(s.name)});
        if (it == e.savepoints.end())
            return QueryResult::error(fmt::format("Titik simpan '{}' tidak ditemukan untuk TX ID {}", s.name, cx.txn));
        saved = it->second;
    }
    std::vector<std::pair<std::string, TableSchema>> schemas;
    {
        std::shared_lock lock(e.schemas_lock);
        for (const auto& [name, schema] : e.schemas) schemas.emplace_back(name, schema);
    }
    static const std::vector<QueryEngine::SavedVersion> none;
    for (const auto& [T, schema] : schemas) {
        auto t = e.table(T);
        if (!t) continue;
        auto it = saved->find(T);
        auto restored = restore_table(e, T, schema, *t, it == saved->end() ? none : it->second);
        if (!restored) return QueryResult::error(restored.release_error());
    }
    return QueryResult::message(
        fmt::format("Transaksi digugurkan kembali ke titik simpan '{}' [TX ID: {}]", s.name, cx.txn));
}

QueryResult exec_release_savepoint(ExecContext& cx, ReleaseSavepoint& s) {
    QueryEngine& e = cx.engine;
    std::unique_lock lock(e.savepoints_lock);
    if (!e.savepoints.erase({cx.txn, upper(s.name)}))
        return QueryResult::error(fmt::format("Titik simpan '{}' tidak ditemukan", s.name));
    return QueryResult::message(fmt::format("Titik simpan '{}' berhasil dilepas [TX ID: {}]", s.name, cx.txn));
}

}  // namespace tarvo::db
