#include "zovizavav/exec/engine.hpp"

#include "zovizavav/storage/record_json.hpp"
#include "zovizavav/storage/spare_allocator.hpp"

namespace tarvo::db {

namespace {

// Chunks of dropped lists wait for the next list (about 5 MiB at most).
template <class T>
using ChunkAllocator = SpareAllocator<T, 512>;

}  // namespace

RowVersion& VersionList::next_slot() {
    built();
    if (size_ % kChunk == 0 && size_ / kChunk == chunks_->size()) {
        // Readers keep the old chunk list; the chunks themselves are shared.
        auto grown = std::make_shared<Chunks>(*chunks_);
        grown->push_back(std::allocate_shared<Chunk>(ChunkAllocator<Chunk>()));
        std::unique_lock lock(lock_);
        chunks_ = std::move(grown);
    }
    return (*chunks_)[size_ / kChunk]->v[size_ % kChunk];
}

void VersionList::publish() {
    built();
    std::unique_lock lock(lock_);
    ++size_;
}

void VersionList::defer_build(std::shared_ptr<const UnbuiltRows> rows) {
    std::unique_lock lock(lock_);
    unbuilt_ = std::move(rows);
    pending_.store(true, std::memory_order_release);
}

std::shared_ptr<const UnbuiltRows> VersionList::unbuilt() const {
    std::shared_lock lock(lock_);
    return unbuilt_;
}

void VersionList::build() const {
    // Whoever uses the list first builds it, readers included; the others
    // wait for it.  The rows go to a list of their own, whose entry points
    // have nothing to build.
    std::call_once(build_once_, [this] {
        auto& self = const_cast<VersionList&>(*this);
        VersionList fresh;
        unbuilt()->build(fresh);
        std::unique_lock lock(lock_);
        self.chunks_ = std::move(fresh.chunks_);
        self.size_ = fresh.size_;
        self.unbuilt_.reset();
        self.pending_.store(false, std::memory_order_release);
    });
}

bool TableData::visit_unbuilt(const std::function<void(size_t parts)>& parts, const PartRecordVisit& visit,
                              bool threads) const {
    std::shared_ptr<const UnbuiltRows> rows = versions.unbuilt();
    return rows && rows->visit(parts, visit, threads);
}

std::shared_ptr<TableData> QueryEngine::table(const std::string& upper_name) {
    std::shared_lock lock(tables_lock);
    auto it = tables.find(upper_name);
    return it == tables.end() ? nullptr : it->second;
}

Result<Unit, std::string> store_serial_counter(QueryEngine& e, TableData& t, const TableSchema& schema,
                                               PageUndo& undo) {
    std::lock_guard lock(e.catalog_lock);
    if (schema.serial_counter <= t.stored_serial) return Unit{};
    t.catalog_loc = TRY(chain_replace(*e.storage, e.catalog_tail, kPageTypeCatalog, t.catalog_loc,
                                      table_schema_to_json(schema), undo));
    t.stored_serial = schema.serial_counter;
    return Unit{};
}

}  // namespace tarvo::db
