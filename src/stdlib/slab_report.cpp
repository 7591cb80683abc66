// The slab allocator's statistics report (see slab_report.hpp).
#include "stdlib/slab_report.hpp"

#include <fmt/format.h>

namespace tarvo {

// Pool slot sizes double from 32 in array order, so pool 0 gets 32 and pool 6 gets 32·2^6 = 2048;
// every other field keeps its default, leaving no pages, no free slots and both counts at zero.
std::unique_ptr<SlabAllocator> slab_allocator_new() {
    auto allocator = std::make_unique<SlabAllocator>();
    size_t slot_size = 32;
    for (SlabPool& pool : allocator->pools) {
        pool.slot_size = slot_size;
        slot_size *= 2;
    }
    return allocator;
}

std::string allocator_statistics_report(const SlabAllocator& allocator) {
    std::string out = "Statistik Alokator Berdaulat (Zero Libc):\n";
    for (const SlabPool& pool : allocator.pools) {
        // Each pool's lock is held only while that pool's own line is formatted, so the lines are
        // not one snapshot taken across all pools.
        std::lock_guard<std::mutex> guard(pool.lock);
        fmt::format_to(std::back_inserter(out), "  Slab {:>4}B : Digunakan {:>4} / {:>4} blok (Halaman: {})\n",
                       pool.slot_size, pool.slots_in_use, pool.slots_total, pool.pages.size());
    }
    return out;
}

}  // namespace tarvo
