// In-memory key indexes over one column: key → the positions of the row
// versions that held it, in the table's version list.  Every location of a
// key is kept (a non-unique column, or later versions of a row), positions
// are 32 bits wide, and a caller re-checks the row it finds there, so a
// lookup gives exactly the rows a scan would.
//
// Statements ask an index for one key at a time, never for a range, so the
// keys sit in a flat hash table: the keys and their first locations in one
// list (in the order they came), the open-addressed slots in another, and a
// key's later locations chained in a third.  Each list is kept in blocks of
// at most 64 KiB that never move: a single block grown past the allocator's
// mapping threshold would be mapped when an index grows and unmapped when it
// is dropped (closing a database), and the fresh pages faulted in again at
// the next open, which costs far more here than the extra step of finding a
// block.  Only a text key too long to sit inside its string has a block of
// its own.
//
// Compacting a version list moves positions: the index notes the list
// generation its positions belong to, and a lookup made for another
// generation (a reader holding the list from before the compaction, or
// after it while the index is still being rebuilt) gets no answer and scans.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

// An integer key and a text key are never equal; texts compare bytewise.
struct IndexKey {
    std::variant<int64_t, std::string> k;
    bool operator==(const IndexKey& o) const { return k == o.k; }
};

// The key of a value: its integer, or its display text.
IndexKey index_key_of(const DbValue& v);

struct RowLocation {
    uint32_t page_id = 0;
    uint32_t row_position = 0;
};

// A list in blocks of 2^Shift items; the first block grows by doubling, as
// a vector does, so a small list takes no more room than a vector would.
template <class T, unsigned Shift>
class ChunkedList {
public:
    static constexpr size_t kChunk = size_t{1} << Shift;
    ChunkedList() = default;
    ChunkedList(ChunkedList&& o) noexcept
        : chunks_(std::move(o.chunks_)), size_(std::exchange(o.size_, 0)), room_(std::exchange(o.room_, 0)) {}
    ChunkedList& operator=(ChunkedList&& o) noexcept {
        chunks_ = std::move(o.chunks_);
        size_ = std::exchange(o.size_, 0);
        room_ = std::exchange(o.room_, 0);
        return *this;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return chunks_[i >> Shift][i & (kChunk - 1)]; }
    const T& operator[](size_t i) const { return chunks_[i >> Shift][i & (kChunk - 1)]; }
    void push_back(T item) {
        if (size_ == room_) {
            if (room_ >= kChunk) {
                chunks_.push_back(std::make_unique<T[]>(kChunk));
                room_ += kChunk;
            } else {
                size_t room = room_ == 0 ? 1 : room_ * 2;
                auto first = std::make_unique<T[]>(room);
                if (room_ > 0) std::move(chunks_[0].get(), chunks_[0].get() + size_, first.get());
                if (chunks_.empty()) chunks_.emplace_back();
                chunks_[0] = std::move(first);
                room_ = room;
            }
        }
        (*this)[size_++] = std::move(item);
    }
    // n copies of `item`, in place of the list.
    void assign(size_t n, const T& item) {
        chunks_.clear();
        room_ = n <= kChunk ? n : (n + kChunk - 1) & ~(kChunk - 1);
        for (size_t at = 0; at < room_; at += kChunk) {
            size_t len = std::min(kChunk, room_ - at);
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(len));
            std::fill_n(chunks_.back().get(), std::min(len, n - at), item);
        }
        size_ = n;
    }
    // Calls `visit` on every item in order.
    template <class Visit>
    void for_each(Visit&& visit) const {
        for (size_t at = 0; at < size_; at += kChunk) {
            const T* chunk = chunks_[at >> Shift].get();
            for (size_t i = 0, len = std::min(kChunk, size_ - at); i < len; ++i) visit(chunk[i]);
        }
    }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t size_ = 0;
    size_t room_ = 0;  // items the blocks hold
};

class BTreeIndex {
public:
    explicit BTreeIndex(std::string column, uint64_t generation = 0)
        : column_(std::move(column)), generation_(generation) {}
    const std::string& column() const { return column_; }
    void insert(IndexKey key, uint32_t page_id, uint32_t row_position);
    // Every location stored under the key, in insertion order; nothing when
    // the index maps another generation of the list than the caller's.
    std::optional<std::vector<RowLocation>> get(const IndexKey& key, uint64_t list_generation) const;
    // The row positions of those locations appended to `out`, in the same
    // order; false (and nothing appended) for another generation.
    bool positions(const IndexKey& key, uint64_t list_generation, std::vector<size_t>& out) const;
    // Takes the entries of `fresh`, built over the list of `generation`.
    void take_entries(BTreeIndex& fresh, uint64_t generation);
    // Leaves the entries of the rows already in the list to `fill`, run on
    // the index's first use (it inserts through `add`): opening a database
    // does not pay for indexes no statement asks.  The first use is either a
    // lookup or the insert of the next row, whose position `fill` does not
    // reach yet, so no entry is missed or doubled.
    using Fill = std::function<void(const std::function<void(IndexKey, uint32_t, uint32_t)>& add)>;
    void defer_fill(Fill fill);

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Entry {
        IndexKey key;
        RowLocation first;
        uint32_t more_head = kNone;  // the key's later locations, oldest first
        uint32_t more_tail = kNone;
    };
    struct More {
        RowLocation loc;
        uint32_t next = kNone;
    };
    struct Slot {
        uint32_t hash = 0;
        uint32_t entry = kNone;  // kNone: empty
    };

    void fill_pending() const;
    // Hands each location of the key to `visit`; false for another
    // generation.
    template <class Visit>
    bool visit(const IndexKey& key, uint64_t list_generation, Visit&& visit) const;
    // Const for the deferred fill, which a lookup may run.
    void add(IndexKey key, RowLocation loc) const;
    // The slot holding the key, or the empty slot where it would go.
    size_t probe(const IndexKey& key, uint32_t hash) const;
    void grow() const;

    std::string column_;
    uint64_t generation_;
    mutable std::shared_mutex lock_;
    mutable std::once_flag filled_;
    mutable Fill pending_;
    mutable ChunkedList<Entry, 10> entries_;
    mutable ChunkedList<More, 12> more_;
    mutable ChunkedList<Slot, 13> slots_;  // a power of two long, at most three quarters used
};

}  // namespace tarvo::db
