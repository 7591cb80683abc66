// Memory for stored rows taken a slab at a time, freed all at once when the
// arena goes.  Slabs of closed arenas wait in a process-wide list that the
// next arena takes first: reopening a file reuses memory the process already
// holds instead of having the system fault fresh pages in (in a virtual
// machine that cost more than parsing the rows).
//
// RowSlabs places the rows a table's statements store the same way the
// loader places the rows of a page: a run of rows with their field lists in
// one arena, each row's pointer sharing the run's ownership.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>

#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

class RowArena final : public std::pmr::memory_resource {
public:
    RowArena() = default;
    // Blocks of `block` bytes.  Blocks smaller than a slab come from the
    // heap and go back to it (a small table takes little); slab-sized ones
    // use the waiting list like every arena's.
    explicit RowArena(size_t block) : block_(block) {}
    RowArena(const RowArena&) = delete;
    RowArena& operator=(const RowArena&) = delete;
    ~RowArena() override;

    static constexpr size_t kSlab = 16384;

    // Bytes the arena has taken from the system (slabs and large blocks).
    size_t held() const { return held_; }

private:
    struct Block {
        Block* next;
    };

    void* do_allocate(size_t bytes, size_t align) override;
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    Block* slabs_ = nullptr;
    Block* large_ = nullptr;
    uint8_t* at_ = nullptr;
    uint8_t* end_ = nullptr;
    size_t held_ = 0;
    size_t block_ = kSlab;
};

// The rows one table's statements store (INSERT, the new versions of UPDATE
// and of foreign-key actions, ALTER's rewrite).  Rows go into slabs: a run
// of rows that sit, with their field lists, in the slab's arena, and each row's
// pointer shares its slab's ownership.  Dropping a table's rows (closing the
// database) frees slabs, not rows.  The table keeps only the slab it fills;
// a slab lives while any row in it does, so a row that a failed statement
// placed keeps its bytes until then, and ended versions pin their slabs
// until VACUUM repacks the live rows into fresh ones.
//
// Used under the table's writer lock only.
class RowSlabs {
public:
    // A copy of `row` in the current slab, with room for `extra` more fields
    // (a longer list moves within the slab and leaves its first bytes
    // unused).
    std::shared_ptr<Row> copy(const Row& row, size_t extra = 0);
    // The values of `row`, moved into a row of the current slab.
    std::shared_ptr<Row> take(Row&& row);
    // Rows placed from now on start a fresh slab.
    void restart() {
        current_.reset();
        next_rows_ = kFirstRows;
    }
    // Bytes held by the slabs of this table that are still alive.
    size_t live_bytes() const { return live_->load(std::memory_order_relaxed); }
    // Bytes `row` takes in a slab, at least.
    static size_t placed_bytes(const Row& row) { return sizeof(Row) + row.fields.size() * sizeof(Row::Fields::value_type); }

private:
    struct Slab;
    // An empty row in the current slab with room for `width` fields; the
    // slab will destroy its rows one by one if `owning` (their values may
    // hold memory of their own), else it just lets their bytes go.
    std::shared_ptr<Row> place(size_t width, bool owning);
    // A table's first slabs are small and each next one twice as large, up
    // to kMaxRows: a table of a few rows takes a few hundred bytes.
    static constexpr size_t kFirstRows = 4;
    static constexpr size_t kMaxRows = 256;

    std::shared_ptr<Slab> current_;
    size_t next_rows_ = kFirstRows;
    // Shared with every slab, which may outlive the table.
    std::shared_ptr<std::atomic<size_t>> live_ = std::make_shared<std::atomic<size_t>>(0);
};

}  // namespace tarvo::db
