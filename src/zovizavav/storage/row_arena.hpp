// Memory for stored rows taken a slab at a time, freed all at once when the
// arena goes.  Slabs of closed arenas wait in a process-wide list that the
// next arena takes first: reopening a file reuses memory the process already
// holds instead of having the system fault fresh pages in (in a virtual
// machine that cost more than parsing the rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>

namespace tarvo::db {

class RowArena final : public std::pmr::memory_resource {
public:
    RowArena() = default;
    RowArena(const RowArena&) = delete;
    RowArena& operator=(const RowArena&) = delete;
    ~RowArena() override;

    static constexpr size_t kSlab = 16384;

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
};

}  // namespace tarvo::db
