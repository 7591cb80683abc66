/*
 * Checks the text report of a slab allocator: a header line, then one line for each of seven pools
 * from 32 to 2048 bytes. Each line shows the pool's used and total block counts and its page
 * count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "stdlib/slab_report.hpp"

using namespace tarvo;

TEST(SlabReport, ANewAllocatorReportsSevenEmptyPools) {
    auto allocator = slab_allocator_new();
    std::string report = allocator_statistics_report(*allocator);
    EXPECT_EQ(report,
              "Statistik Alokator Berdaulat (Zero Libc):\n"
              "  Slab   32B : Digunakan    0 /    0 blok (Halaman: 0)\n"
              "  Slab   64B : Digunakan    0 /    0 blok (Halaman: 0)\n"
              "  Slab  128B : Digunakan    0 /    0 blok (Halaman: 0)\n"
              "  Slab  256B : Digunakan    0 /    0 blok (Halaman: 0)\n"
              "  Slab  512B : Digunakan    0 /    0 blok (Halaman: 0)\n"
              "  Slab 1024B : Digunakan    0 /    0 blok (Halaman: 0)\n"
              "  Slab 2048B : Digunakan    0 /    0 blok (Halaman: 0)\n");
    // The header is 42 bytes and each pool line is 55 bytes, so 42 + 7 × 55 = 427.
    EXPECT_EQ(report.size(), 427u);
}

TEST(SlabReport, CountsAreRightAlignedInFieldsOfFour) {
    auto allocator = slab_allocator_new();
    // pools[2] is the 128-byte pool, the third line of the report.
    SlabPool& pool = allocator->pools[2];
    pool.slots_in_use = 12;
    pool.slots_total = 12345;
    // The counts are set directly rather than through allocation. Adding one page buffer makes the
    // page count read 1.
    pool.pages.push_back(std::make_unique<std::byte[]>(kSlabPageSize));
    std::string report = allocator_statistics_report(*allocator);
    // 12 is padded to its four-wide field as "  12", while 12345 is wider than four and is printed
    // in full.
    EXPECT_NE(report.find("\n  Slab  128B : Digunakan   12 / 12345 blok (Halaman: 1)\n"), std::string::npos) << report;
}
