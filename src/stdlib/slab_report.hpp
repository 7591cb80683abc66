// The model of the slab allocator: pools of fixed-size slots carved from
// 4096-byte pages, one pool per slot size from 32 to 2048 bytes, each behind
// its own lock.  Its one use is the statistics report of the system-pillar
// builtin alokator_murni_statistik, which reports a newly made allocator.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo {

inline constexpr size_t kSlabPageSize = 4096;

struct SlabPool {
    mutable std::mutex lock;
    std::vector<std::unique_ptr<std::byte[]>> pages;  // kSlabPageSize bytes each
    size_t slot_size = 0;
    std::vector<std::byte*> free_slots;
    size_t slots_in_use = 0;
    size_t slots_total = 0;
};

// Pools in order of slot size: 32, 64, 128, 256, 512, 1024, 2048 bytes.
struct SlabAllocator {
    std::array<SlabPool, 7> pools;
};

// Seven empty pools: no pages, no free slots, both counts zero.
std::unique_ptr<SlabAllocator> slab_allocator_new();

// "Statistik Alokator Berdaulat (Zero Libc):" and one line per pool, such as
// "  Slab   32B : Digunakan    0 /    0 blok (Halaman: 0)".
std::string allocator_statistics_report(const SlabAllocator& allocator);

}  // namespace tarvo
