// The engine record: everything one open database holds in memory, shared by
// every thread that runs statements on it.  Each map has its own
// reader-writer lock; lock order: `schemas`, then `tables`; `index_names`,
// then `indexes`; a table's writer lock is taken with no map lock held.
//
// A table's versions live in fixed-size chunks that never move: a writer
// appends past every reader's end under the table's writer lock and then
// publishes the new length, so a statement reads a table through a snapshot
// (chunk list and length, O(1) to take) instead of a copy.  Stored rows are
// shared read-only; a version's `xmax` is the one field that changes later.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zovizavav/cache/cache.hpp"
#include "zovizavav/columnar/columnar.hpp"
#include "zovizavav/exec/planner_stats.hpp"
#include "zovizavav/sql/ast.hpp"
#include "zovizavav/storage/btree.hpp"
#include "zovizavav/storage/cdc.hpp"
#include "zovizavav/storage/mvcc.hpp"
#include "zovizavav/storage/page_file.hpp"
#include "zovizavav/storage/record_store.hpp"
#include "zovizavav/storage/row_arena.hpp"
#include "zovizavav/storage/values.hpp"
#include "zovizavav/storage/wal.hpp"

namespace tarvo::db {

struct RowVersion {
    uint64_t xmin = 0;
    std::atomic<uint64_t> xmax{0};
    std::shared_ptr<const Row> row;
    RecordLoc loc;  // where the version's record sits in the table's page chain

    MvccHeader header() const { return MvccHeader{xmin, xmax.load(std::memory_order_acquire)}; }
};

class VersionList;
struct TableFacts;

// The records of a page of a table's chain, in chain order, handed over at
// once with the part of the chain they are in, whether they read or not: their
// reader reads the version header with the rest.
using PartRecordVisit = std::function<void(size_t part, std::span<const std::string_view> records)>;

// A table's rows as open found them, not read yet (the loader's): `build`
// fills a fresh list with them; `visit` hands over each record of the chain
// (false when a record is not whole in what open kept, the records handed
// over then counting for nothing).  The chain's pages are cut into parts, runs of consecutive pages
// whose number `parts` is told before any record; a part's records come in
// chain order on one thread, and with `threads` different parts may come on
// several threads at once.
class UnbuiltRows {
public:
    virtual ~UnbuiltRows() = default;
    virtual void build(VersionList& into) const = 0;
    virtual bool visit(const std::function<void(size_t parts)>& parts, const PartRecordVisit& visit,
                       bool threads) const = 0;
};

class VersionList {
public:
    static constexpr size_t kChunk = 256;
    struct Chunk {
        RowVersion v[kChunk];
    };
    using Chunks = std::vector<std::shared_ptr<Chunk>>;

    // A reader's view: the versions [0, size) as they were published.
    // `generation` counts the compactions the list had gone through.
    struct View {
        std::shared_ptr<const Chunks> chunks;
        size_t size = 0;
        uint64_t generation = 0;
        const RowVersion& operator[](size_t i) const { return (*chunks)[i / kChunk]->v[i % kChunk]; }
    };

    View view() const {
        built();
        std::shared_lock lock(lock_);
        return View{chunks_, size_, generation_};
    }
    // The loader's, before anyone uses the list: its versions are those
    // `rows` builds, at the first use of any entry point below.
    void defer_build(std::shared_ptr<const UnbuiltRows> rows);
    // The rows still to be built, or null once they are.
    std::shared_ptr<const UnbuiltRows> unbuilt() const;
    // Writers only (under the table's writer lock): the slot for the next
    // version, filled before `publish` makes it visible.
    RowVersion& next_slot();
    void publish();
    // The loader's, on a list no reader can hold yet: the next slot, counted
    // at once rather than published one by one under the lock.
    RowVersion& append_unshared() {
        built();
        RowVersion& slot = next_slot();
        ++size_;
        return slot;
    }
    // The version at i for changing its xmax (writers only).
    RowVersion& at(size_t i) {
        built();
        return (*chunks_)[i / kChunk]->v[i % kChunk];
    }
    // Writers only: replaces the list by a new one holding, in order, every
    // version for which `row_of` gives a row (that row in place of the
    // version's own, the header and location kept).  Readers keep the list
    // they hold; dropping any version starts a new generation.
    template <class RowOf>
    void rebuild(RowOf row_of);
    // Writers only: replaces the list by the one `fill` builds (through
    // next_slot and publish); a new generation starts.
    template <class Fill>
    void replace(Fill fill) {
        built();
        VersionList fresh;
        fill(fresh);
        adopt(fresh, true);
    }

private:
    void built() const {
        if (pending_.load(std::memory_order_acquire)) build();
    }
    void build() const;
    void adopt(VersionList& fresh, bool positions_moved) {
        std::unique_lock lock(lock_);
        if (positions_moved) ++generation_;
        chunks_ = std::move(fresh.chunks_);
        size_ = fresh.size_;
    }

    mutable std::shared_mutex lock_;
    std::shared_ptr<const Chunks> chunks_ = std::make_shared<const Chunks>();
    size_t size_ = 0;
    uint64_t generation_ = 0;
    std::atomic<bool> pending_{false};
    std::shared_ptr<const UnbuiltRows> unbuilt_;  // lock_
    mutable std::once_flag build_once_;
};

template <class RowOf>
void VersionList::rebuild(RowOf row_of) {
    built();
    VersionList fresh;
    for (size_t i = 0; i < size_; ++i) {
        const RowVersion& v = at(i);
        std::shared_ptr<const Row> row = row_of(v);
        if (!row) continue;
        RowVersion& slot = fresh.next_slot();
        slot.xmin = v.xmin;
        slot.xmax.store(v.xmax.load(std::memory_order_acquire), std::memory_order_relaxed);
        slot.row = std::move(row);
        slot.loc = v.loc;
        ++fresh.size_;
    }
    adopt(fresh, fresh.size_ != size_);
}

struct TableData {
    std::mutex writer;  // one insert's checks, page append and publication are one step
    VersionList versions;
    uint32_t tail_page = 0;   // last page of the table's chain
    RecordLoc catalog_loc;    // the table's record in the catalog chain
    uint64_t stored_serial = 0;  // the serial counter the catalog record holds
    RowSlabs slabs;  // where the rows the table's statements store are placed (under `writer`)
    // What statements that change the table's rows last read of the catalog (change_rows.hpp).
    std::atomic<std::shared_ptr<const TableFacts>> facts;

    // While the table's rows are still only in the page images kept since open, hands each record of the
    // chain (its bytes) to `visit` as UnbuiltRows::visit does (in parts of the chain,
    // different parts possibly on several threads at once when `threads`) and gives true; false when the
    // rows are built (or the chain holds a record the images cannot give whole: an overflow record), and the
    // caller reads the version list.
    bool visit_unbuilt(const std::function<void(size_t parts)>& parts, const PartRecordVisit& visit,
                       bool threads) const;
};

// Rows held in memory under a name: a CTE of the running WITH or a
// materialized view.  Shared read-only by every statement that reads them.
struct MemoryTable {
    TableSchema schema;
    std::vector<Row> rows;
};

struct QueryEngine {
    std::shared_ptr<PageFile> storage;
    std::shared_ptr<WalManager> wal;
    std::shared_ptr<TransactionManager> txn_manager;

    std::shared_mutex schemas_lock;
    std::unordered_map<std::string, TableSchema> schemas;  // upper-cased name

    std::shared_mutex tables_lock;
    std::unordered_map<std::string, std::shared_ptr<TableData>> tables;

    std::shared_mutex indexes_lock;
    std::unordered_map<std::string, std::shared_ptr<BTreeIndex>> indexes;  // "{T}_{column}"

    std::shared_mutex index_names_lock;
    std::map<std::string, std::pair<std::string, std::string>> index_names;  // index → (T, C)

    // Counts the changes to `schemas`, `tables`, `indexes` and `index_names`: each change raises it once
    // it is complete, so what was read of those maps after the count was taken stays right while it holds.
    std::atomic<uint64_t> catalog_changes{0};
    void catalog_changed() { catalog_changes.fetch_add(1, std::memory_order_release); }

    std::shared_ptr<CdcHub> cdc;

    // Views and materialized views live in memory only.  A materialized
    // view's rows are kept here, apart from the stored tables, so that no
    // statement that writes tables can reach them.
    std::shared_mutex views_lock;
    std::unordered_map<std::string, SqlStatement> views;  // upper-cased name → defining query
    struct Materialized {
        SqlStatement query;
        std::shared_ptr<const MemoryTable> data;
    };
    std::shared_mutex materialized_lock;
    std::unordered_map<std::string, Materialized> materialized_views;

    // Savepoints (memory only): (transaction, upper-cased name) → every
    // table's versions at that moment; rows are shared, they never change.
    struct SavedVersion {
        uint64_t xmin, xmax;
        std::shared_ptr<const Row> row;
    };
    using SavedTables = std::unordered_map<std::string, std::vector<SavedVersion>>;
    std::shared_mutex savepoints_lock;
    std::map<std::pair<uint64_t, std::string>, std::shared_ptr<const SavedTables>> savepoints;

    // What the last ANALYZE of each table found (upper-cased name); memory only.
    std::shared_mutex table_stats_lock;
    std::unordered_map<std::string, TableStatistics> table_stats;

    // The catalog chain's last page; writers of the catalog hold catalog_lock.
    std::mutex catalog_lock;
    uint32_t catalog_tail = 0;

    // The key-value cache, shared with the database's RESP server; memory only.
    CacheEngine cache = cache_engine_new();
    // Columnar tables, memory only.
    ColumnarStore columnar = columnar_store_new();

    std::shared_ptr<TableData> table(const std::string& upper_name);
};

// Rewrites a table's catalog record for a raised serial counter, unless a
// higher counter is stored already (inserts raise counters in one order and
// may store them in another); the page stays dirty for the statement's flush.
Result<Unit, std::string> store_serial_counter(QueryEngine& e, TableData& t, const TableSchema& schema,
                                               PageUndo& undo);

// Builds the engine from the page file alone (the catalog chain of page 0
// and every table's chain) in the pass open left to it; damaged records are
// skipped.  The caller then ends the pass (PageFile::finish_open_check) and
// sets the log; the opening thread does `meanwhile` while helper threads
// read pages.
std::shared_ptr<QueryEngine> db_load_catalog(std::shared_ptr<PageFile> storage,
                                             const std::function<void()>& meanwhile = nullptr);

}  // namespace tarvo::db
