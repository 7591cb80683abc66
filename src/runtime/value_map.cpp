/*
 * Maintains the hash index behind BasicValueMap. The index is one calloc'd block: its first bucket
 * holds the mask, and the rest form a linear-probing table of position-plus-one and hash. make
 * sizes and zeroes a block, put records a member and first rehashes into a larger block when the
 * load limit is passed, and remove deletes by backward shift and then renumbers positions to match
 * the member vector shifting down.
 */
#include "runtime/value_map.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace tarvo::value_map_index {

namespace {

size_t buckets_for(size_t members) noexcept {
    // Power-of-two sizes starting at 16; for 13 members, 52 > 48, so 32 buckets.
    size_t buckets = 16;
    while (over_load_limit(members, buckets)) buckets *= 2;
    return buckets;
}

void place(Bucket* table, uint32_t mask, Bucket b) noexcept {
    uint32_t slot = b.hash & mask;
    while (table[slot].pos != 0) slot = (slot + 1) & mask;
    table[slot] = b;
}

}  // namespace

Bucket* make(size_t members) {
    const size_t buckets = buckets_for(members);
    // Large zeroed blocks come from fresh pages, which cost no clearing.
    auto* index = static_cast<Bucket*>(std::calloc(buckets + 1, sizeof(Bucket)));
    if (index == nullptr) throw std::bad_alloc();
    // Buckets is a power of two, so buckets - 1 works as the probe mask.
    index[0].pos = static_cast<uint32_t>(buckets - 1);
    return index;
}

Bucket* copy(const Bucket* index) {
    // Mask + 1 table buckets plus the header bucket.
    const size_t bytes = (size_t{mask_of(index)} + 2) * sizeof(Bucket);
    auto* twin = static_cast<Bucket*>(std::malloc(bytes));
    if (twin == nullptr) throw std::bad_alloc();
    std::memcpy(static_cast<void*>(twin), index, bytes);
    return twin;
}

void destroy(Bucket* index) noexcept { std::free(index); }

void put(Bucket*& index, uint32_t hash, uint32_t pos, size_t members) {
    if (over_load_limit(members, size_t{mask_of(index)} + 1)) {
        // Rehashing uses each bucket's stored hash, so no keys are read.
        Bucket* grown = make(members);
        const uint32_t old_mask = mask_of(index);
        const Bucket* old_table = table_of(index);
        for (uint32_t i = 0; i <= old_mask; ++i) {
            if (old_table[i].pos != 0) place(table_of(grown), mask_of(grown), old_table[i]);
        }
        destroy(std::exchange(index, grown));
    }
    place(table_of(index), mask_of(index), Bucket{pos + 1, hash});
}

void remove(Bucket* index, uint32_t slot, uint32_t pos, size_t members_before) noexcept {
    const uint32_t mask = mask_of(index);
    Bucket* table = table_of(index);
    // Backward-shift deletion: pull each later bucket of the run into the
    // hole when the hole lies between its home and where it sits.
    uint32_t hole = slot;
    for (uint32_t next = (hole + 1) & mask; table[next].pos != 0; next = (next + 1) & mask) {
        const uint32_t home = table[next].hash & mask;
        // Moves the bucket when its home is at least as far back from it as the hole is.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            table[hole] = table[next];
            hole = next;
        }
    }
    table[hole] = Bucket{0, 0};
    // Erasing the last member leaves no later positions to renumber.
    if (pos + 1 == members_before) return;
    for (uint32_t i = 0; i <= mask; ++i) {
        if (table[i].pos > pos + 1) --table[i].pos;
    }
}

}  // namespace tarvo::value_map_index
