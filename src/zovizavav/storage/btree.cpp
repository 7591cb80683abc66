#include "zovizavav/storage/btree.hpp"

#include <mutex>

namespace tarvo::db {

IndexKey index_key_of(const DbValue& v) {
    if (v.is_int()) return IndexKey{v.as_int()};
    if (v.is_text()) return IndexKey{v.as_text()};
    return IndexKey{db_value_to_display_string(v)};
}

void BTreeIndex::defer_fill(Fill fill) { pending_ = std::move(fill); }

void BTreeIndex::fill_pending() const {
    std::call_once(filled_, [this] {
        if (!pending_) return;
        std::unique_lock lock(lock_);
        pending_([this](IndexKey key, uint32_t page_id, uint32_t row_position) {
            entries_[std::move(key)].push_back(RowLocation{page_id, row_position});
        });
        pending_ = nullptr;
    });
}

void BTreeIndex::insert(IndexKey key, uint32_t page_id, uint32_t row_position) {
    fill_pending();
    std::unique_lock lock(lock_);
    entries_[std::move(key)].push_back(RowLocation{page_id, row_position});
}

std::optional<std::vector<RowLocation>> BTreeIndex::get(const IndexKey& key, uint64_t list_generation) const {
    fill_pending();
    std::shared_lock lock(lock_);
    if (list_generation != generation_) return std::nullopt;
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::vector<RowLocation>{};
    return it->second;
}

void BTreeIndex::take_entries(BTreeIndex& fresh, uint64_t generation) {
    std::call_once(filled_, [this] { pending_ = nullptr; });
    std::unique_lock lock(lock_);
    entries_ = std::move(fresh.entries_);
    generation_ = generation;
}

}  // namespace tarvo::db
