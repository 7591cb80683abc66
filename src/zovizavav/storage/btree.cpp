/*
 * Implements the column index's hash table and its deferred first fill. insert and the lookups
 * first run the pending fill once, under the exclusive lock. insert then adds under that lock,
 * while lookups read under the shared lock and answer only for the generation the index maps. add
 * grows the slot table before it passes three quarters full, and a repeated key chains its extra
 * locations rather than taking a new slot. take_entries swaps in lists rebuilt elsewhere.
 */
#include "zovizavav/storage/btree.hpp"

#include <functional>
#include <mutex>
#include <string_view>

namespace tarvo::db {

namespace {

// The top 32 bits of the product are kept because its low bits depend only on the low bits of the
// input.
uint32_t key_hash(const IndexKey& key) {
    uint64_t h;
    if (const int64_t* i = std::get_if<int64_t>(&key.k))
        h = static_cast<uint64_t>(*i) * 0x9E3779B97F4A7C15ull;
    else
        h = std::hash<std::string_view>{}(std::get<std::string>(key.k)) * 0xC2B2AE3D27D4EB4Full + 1;
    return static_cast<uint32_t>(h >> 32);
}

}  // namespace

IndexKey index_key_of(const DbValue& v) {
    if (v.is_int()) return IndexKey{v.as_int()};
    if (v.is_text()) return IndexKey{v.as_text()};
    return IndexKey{db_value_to_display_string(v)};
}

void BTreeIndex::defer_fill(Fill fill) { pending_ = std::move(fill); }

void BTreeIndex::fill_pending() const {
    std::call_once(filled_, [this] {
        if (!pending_) return;
        // The fill writes the table, so it takes the exclusive lock; call_once makes a concurrent
        // caller wait until the fill is done.
        std::unique_lock lock(lock_);
        pending_([this](IndexKey key, uint32_t page_id, uint32_t row_position) {
            add(std::move(key), RowLocation{page_id, row_position});
        });
        pending_ = nullptr;
    });
}

size_t BTreeIndex::probe(const IndexKey& key, uint32_t hash) const {
    size_t mask = slots_.size() - 1;
    // Linear probing always ends because add keeps at least a quarter of the slots empty. The
    // stored hash is compared first, so most mismatched keys are rejected without a key
    // comparison.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.entry == kNone || (s.hash == hash && entries_[s.entry].key == key)) return i;
    }
}

// Slots are re-placed by their stored hashes, so no key is hashed again and the entry indices stay
// valid.
void BTreeIndex::grow() const {
    ChunkedList<Slot, 13> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    size_t mask = slots_.size() - 1;
    old.for_each([&](const Slot& s) {
        if (s.entry == kNone) return;
        size_t i = s.hash & mask;
        while (slots_[i].entry != kNone) i = (i + 1) & mask;
        slots_[i] = s;
    });
}

void BTreeIndex::add(IndexKey key, RowLocation loc) const {
    // With 16 slots and 12 entries, (12 + 1) * 4 = 52 > 48, so the table doubles to 32 first; at
    // most 12 of 16 slots are ever filled.
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) grow();
    uint32_t hash = key_hash(key);
    Slot& s = slots_[probe(key, hash)];
    if (s.entry == kNone) {
        s = Slot{hash, static_cast<uint32_t>(entries_.size())};
        entries_.push_back(Entry{std::move(key), loc});
        return;
    }
    Entry& e = entries_[s.entry];
    auto at = static_cast<uint32_t>(more_.size());
    more_.push_back(More{loc});
    if (e.more_tail == kNone)
        e.more_head = at;
    else
        more_[e.more_tail].next = at;
    e.more_tail = at;
}

void BTreeIndex::insert(IndexKey key, uint32_t page_id, uint32_t row_position) {
    // The fill runs before lock_ is taken because fill_pending takes that lock itself.
    fill_pending();
    std::unique_lock lock(lock_);
    add(std::move(key), RowLocation{page_id, row_position});
}

template <class Visit>
bool BTreeIndex::visit(const IndexKey& key, uint64_t list_generation, Visit&& visit) const {
    fill_pending();
    std::shared_lock lock(lock_);
    if (list_generation != generation_) return false;
    if (slots_.empty()) return true;
    const Slot& s = slots_[probe(key, key_hash(key))];
    if (s.entry == kNone) return true;
    const Entry& e = entries_[s.entry];
    visit(e.first);
    for (uint32_t m = e.more_head; m != kNone; m = more_[m].next) visit(more_[m].loc);
    return true;
}

std::optional<std::vector<RowLocation>> BTreeIndex::get(const IndexKey& key, uint64_t list_generation) const {
    std::vector<RowLocation> out;
    if (!visit(key, list_generation, [&](const RowLocation& loc) { out.push_back(loc); })) return std::nullopt;
    return out;
}

bool BTreeIndex::positions(const IndexKey& key, uint64_t list_generation, std::vector<size_t>& out) const {
    return visit(key, list_generation, [&](const RowLocation& loc) { out.push_back(loc.row_position); });
}

void BTreeIndex::take_entries(BTreeIndex& fresh, uint64_t generation) {
    // Marks the fill as done without running it, so a later lookup does not add the old rows on
    // top of the rebuilt entries.
    std::call_once(filled_, [this] { pending_ = nullptr; });
    std::unique_lock lock(lock_);
    entries_ = std::move(fresh.entries_);
    more_ = std::move(fresh.more_);
    slots_ = std::move(fresh.slots_);
    generation_ = generation;
}

}  // namespace tarvo::db
