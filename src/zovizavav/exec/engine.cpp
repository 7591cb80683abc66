#include "zovizavav/exec/engine.hpp"

#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {

RowVersion& VersionList::next_slot() {
    if (size_ % kChunk == 0 && size_ / kChunk == chunks_->size()) {
        // Readers keep the old chunk list; the chunks themselves are shared.
        auto grown = std::make_shared<Chunks>(*chunks_);
        grown->push_back(std::make_shared<Chunk>());
        std::unique_lock lock(lock_);
        chunks_ = std::move(grown);
    }
    return (*chunks_)[size_ / kChunk]->v[size_ % kChunk];
}

void VersionList::publish() {
    std::unique_lock lock(lock_);
    ++size_;
}

std::shared_ptr<TableData> QueryEngine::table(const std::string& upper_name) {
    std::shared_lock lock(tables_lock);
    auto it = tables.find(upper_name);
    return it == tables.end() ? nullptr : it->second;
}

Result<Unit, std::string> store_serial_counter(QueryEngine& e, TableData& t, const TableSchema& schema,
                                               std::vector<Page>& undo) {
    std::lock_guard lock(e.catalog_lock);
    if (schema.serial_counter <= t.stored_serial) return Unit{};
    t.catalog_loc = TRY(chain_replace(*e.storage, e.catalog_tail, kPageTypeCatalog, t.catalog_loc,
                                      table_schema_to_json(schema), undo));
    t.stored_serial = schema.serial_counter;
    return Unit{};
}

}  // namespace tarvo::db
