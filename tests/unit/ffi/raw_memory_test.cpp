/*
 * Tests the process runtime's raw memory model: zero-filled blocks, typed reads and writes that
 * report unmapped addresses, range functions that fail without touching bytes, reallocation,
 * address_of_bytes copies, volatile access, and sharing across threads. Each access to the model
 * goes through a RawMemoryLock from lock_raw_memory, and each typed access takes a CTypeKind and
 * the process runtime's layouts. Because one model serves every test, each test frees what it
 * allocates, and live_blocks must return to its starting count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "process_layouts.hpp"
#include "runtime/runtime.hpp"
#include "sys/c_layout.hpp"
#include "sys/raw_memory.hpp"

using namespace tarvo;
using tarvo::testing_support::layouts;

// The model is the process runtime's, shared by every test; each test frees
// what it allocates and uses simulated addresses below 4096, which no heap
// block has.

namespace {

// Shorthand for the one process-wide runtime whose raw memory every test shares.
Runtime& runtime() { return process_runtime(); }

// Truncates a successful read toward zero through long long and prints it, or returns the error
// text unchanged, so integer results compare as strings; e.g. 4294967295.0 becomes "4294967295".
std::string shown(const Result<double, std::string>& r) {
    if (r.is_err()) return r.error();
    return std::to_string(static_cast<long long>(r.value()));
}

}  // namespace

TEST(RawMemory, BlocksAreZeroFilledAndChecked) {
    RawMemoryLock m = lock_raw_memory(runtime());
    // A zero-size request still yields an address: one byte at it counts as inside the block, two
    // do not, and that byte reads as 0.
    uint64_t a = m->allocate_block(0).value();
    EXPECT_TRUE(m->block_containing(a, 1));
    EXPECT_FALSE(m->block_containing(a, 2));
    EXPECT_EQ(shown(m->checked_pointer_read(a, CTypeKind::U8, layouts())), "0");
    m->free_block(a);

    uint64_t b = m->allocate_block(8).value();
    EXPECT_EQ(shown(m->checked_pointer_read(b, CTypeKind::I32, layouts())), "0");
    // An i32 at b+5 covers b+5..b+8, one byte past the 8-byte block, so the read fails and the
    // message names b+5, the start of the access.
    Result<double, std::string> tail = m->checked_pointer_read(b + 5, CTypeKind::I32, layouts());
    ASSERT_TRUE(tail.is_err());
    EXPECT_EQ(tail.error(), unmapped_address_message(b + 5));
    // 8000 is 0x1F40: the address is printed in upper-case hex after 0x.
    EXPECT_EQ(unmapped_address_message(8000), "Segmentation fault: Alamat pointer 0x1F40 tidak terpetakan");

    // 300 stored as a u8 wraps modulo 256: 300 - 256 = 44.
    m->checked_pointer_write(b, 300, CTypeKind::U8, layouts());
    EXPECT_EQ(shown(m->checked_pointer_read(b, CTypeKind::U8, layouts())), "44");
    // -1 as a u32 sets all four bytes to 0xFF, so the u32 reads 4294967295 and an i16 over the
    // same first two bytes reads -1.
    m->checked_pointer_write(b, -1, CTypeKind::U32, layouts());
    EXPECT_EQ(shown(m->checked_pointer_read(b, CTypeKind::U32, layouts())), "4294967295");
    EXPECT_EQ(shown(m->checked_pointer_read(b, CTypeKind::I16, layouts())), "-1");
    // A NaN written as Bool reads back as 1, not 0.
    m->checked_pointer_write(b, NAN, CTypeKind::Bool, layouts());
    EXPECT_EQ(shown(m->checked_pointer_read(b, CTypeKind::Bool, layouts())), "1");
    m->checked_pointer_write(b, 2.75, CTypeKind::F64, layouts());
    EXPECT_EQ(m->checked_pointer_read(b, CTypeKind::F64, layouts()).value(), 2.75);
    // The f32 write rounds to single precision, so the read equals double(0.1f), not 0.1.
    m->checked_pointer_write(b, 0.1, CTypeKind::F32, layouts());
    EXPECT_EQ(m->checked_pointer_read(b, CTypeKind::F32, layouts()).value(), double(0.1f));
    m->free_block(b);
    // Once freed, the block's address is no longer mapped and reads fail.
    EXPECT_TRUE(m->checked_pointer_read(b, CTypeKind::U8, layouts()).is_err());
}

// Addresses 16, 17, 24 and 32 lie below 4096 in no block; a write there goes to a cell for that
// exact address, so 17, inside the i32 written at 16, is still unmapped.
TEST(RawMemory, WritesOutsideBlocksLandInSimulatedCells) {
    RawMemoryLock m = lock_raw_memory(runtime());
    m->checked_pointer_write(16, 7, CTypeKind::I32, layouts());
    EXPECT_EQ(shown(m->checked_pointer_read(16, CTypeKind::I32, layouts())), "7");
    EXPECT_EQ(m->checked_pointer_read(17, CTypeKind::U8, layouts()).error(),
              "Segmentation fault: Alamat pointer 0x11 tidak terpetakan");
    m->checked_pointer_write(24, 2.75, CTypeKind::F64, layouts());
    // The simulated cell keeps only the whole part: 2.75 written as F64 reads back as 2.
    EXPECT_EQ(m->checked_pointer_read(24, CTypeKind::F64, layouts()).value(), 2);

    // One -1 stored at 32 is read back below as every kind, showing how the cell converts per
    // kind.
    m->checked_pointer_write(32, -1, CTypeKind::I8, layouts());
    struct Case {
        CTypeKind kind;
        double expected;
    };
    // From the one stored -1: the narrow signed kinds give -1, U32 gives 2^32-1, I64 and U64 both
    // give 2^63, F64 gives 2^64, Void gives 0 and Bool gives 1.
    for (Case c : {Case{CTypeKind::I8, -1}, Case{CTypeKind::I16, -1}, Case{CTypeKind::I32, -1},
                   Case{CTypeKind::U32, 4294967295.0}, Case{CTypeKind::I64, 9223372036854775808.0},
                   Case{CTypeKind::F64, 18446744073709551616.0}, Case{CTypeKind::Void, 0},
                   Case{CTypeKind::Bool, 1}, Case{CTypeKind::U64, 9223372036854775808.0}})
        EXPECT_EQ(m->checked_pointer_read(32, c.kind, layouts()).value(), c.expected) << static_cast<int>(c.kind);
}

TEST(RawMemory, RangesNeedLiveBlocksAndTouchNothingOnFailure) {
    RawMemoryLock m = lock_raw_memory(runtime());
    // Both blocks get three letters below; their fourth byte stays 0 from the zero fill.
    uint64_t a = m->allocate_block(4).value();
    uint64_t b = m->allocate_block(4).value();
    for (int i = 0; i < 3; ++i) {
        m->checked_pointer_write(a + i, "abc"[i], CTypeKind::U8, layouts());
        m->checked_pointer_write(b + i, "abd"[i], CTypeKind::U8, layouts());
    }
    // The sign follows the first differing byte: at offset 2, 'c' (99) is below 'd' (100), so a
    // against b gives -1 and b against a gives 1; the first two bytes alone are equal.
    EXPECT_EQ(m->checked_memcmp(a, b, 3).value(), -1);
    EXPECT_EQ(m->checked_memcmp(b, a, 3).value(), 1);
    EXPECT_EQ(m->checked_memcmp(a, b, 2).value(), 0);
    // With length 0 no byte is checked, so addresses 1 and 2, in no block, still compare equal.
    EXPECT_EQ(m->checked_memcmp(1, 2, 0).value(), 0);
    // Every byte of both ranges must lie in a live block; 64 lies in none.
    EXPECT_EQ(m->checked_memcmp(a, 64, 1).error(), "Segmentation fault pada memcmp");

    // Five bytes overrun the 4-byte blocks, so memcpy fails as a whole and b+2 keeps 'd'.
    EXPECT_EQ(m->checked_memcpy(b, a, 5).error(), "Segmentation fault pada memcpy");
    EXPECT_EQ(shown(m->checked_pointer_read(b + 2, CTypeKind::U8, layouts())), "100");  // untouched
    // Four bytes fit, so b becomes "abc" plus its zero byte and b+2 now holds 'c' (99).
    EXPECT_TRUE(m->checked_memcpy(b, a, 4).is_ok());
    EXPECT_EQ(shown(m->checked_pointer_read(b + 2, CTypeKind::U8, layouts())), "99");
    // Overlapping move one byte right: a becomes 'a','a','b','c', so a+3 holds 'c' (99).
    EXPECT_TRUE(m->checked_memmove(a + 1, a, 3).is_ok());
    EXPECT_EQ(shown(m->checked_pointer_read(a + 3, CTypeKind::U8, layouts())), "99");
    // Four bytes from b+1 reach b+4, one past b's last byte.
    EXPECT_EQ(m->checked_memmove(a, b + 1, 4).error(), "Segmentation fault pada memmove");
    EXPECT_EQ(m->checked_memset(a, 7, 5).error(), "Segmentation fault pada memset");
    // A zero-length memset touches nothing, so even the unmapped 64 succeeds.
    EXPECT_TRUE(m->checked_memset(64, 7, 0).is_ok());
    EXPECT_TRUE(m->checked_memset(a, 7, 4).is_ok());
    // Four bytes of 7 read as one u32 give 0x07070707 = 117901063.
    EXPECT_EQ(shown(m->checked_pointer_read(a, CTypeKind::U32, layouts())), std::to_string(0x07070707));
    m->free_block(a);
    m->free_block(b);
}

TEST(RawMemory, ReallocKeepsTheLeadingBytes) {
    RawMemoryLock m = lock_raw_memory(runtime());
    uint64_t a = m->allocate_block(4).value();
    // Written as a u32, 0x04030201 puts 01 at a and 02 at a+1, as the u16 read of 0x0201 below
    // shows (low byte first).
    m->checked_pointer_write(a, 0x04030201, CTypeKind::U32, layouts());
    // Shrinking to 2 bytes keeps the leading two and drops the rest from the block.
    uint64_t smaller = m->reallocate_block(a, 2).value();
    EXPECT_FALSE(m->block_containing(smaller, 3));
    EXPECT_EQ(shown(m->checked_pointer_read(smaller, CTypeKind::U16, layouts())), std::to_string(0x0201));
    // Growing to 8 keeps 01 02 and the six new bytes read as zero, so the u64 is 0x0201 = 513.
    uint64_t larger = m->reallocate_block(smaller, 8).value();
    EXPECT_EQ(shown(m->checked_pointer_read(larger, CTypeKind::U64, layouts())), std::to_string(0x0201));
    // Reallocating address 0 makes a fresh 3-byte block.
    uint64_t fresh = m->reallocate_block(0, 3).value();
    EXPECT_TRUE(m->block_containing(fresh, 3));
    m->free_block(larger);
    m->free_block(larger);  // a second free is ignored
    m->free_block(fresh);
    // Freeing address 0 is also accepted.
    m->free_block(0);
}

TEST(RawMemory, HeapFailuresAreMessagesNotCrashes) {
    RawMemoryLock m = lock_raw_memory(runtime());
    size_t before = m->live_blocks();
    // A request of UINT64_MAX bytes comes back as an error naming the byte count rather than
    // aborting the process.
    Result<uint64_t, std::string> huge = m->allocate_block(UINT64_MAX);
    ASSERT_TRUE(huge.is_err());
    EXPECT_EQ(huge.error(), "Gagal mengalokasikan 18446744073709551615 byte memori");
    uint64_t a = m->allocate_block(4).value();
    m->checked_pointer_write(a, 9, CTypeKind::U8, layouts());
    // A failed realloc leaves the old block and its byte 9 in place; a is still freed once, so the
    // block count returns to before.
    EXPECT_TRUE(m->reallocate_block(a, UINT64_MAX - 1).is_err());
    EXPECT_EQ(shown(m->checked_pointer_read(a, CTypeKind::U8, layouts())), "9");  // the old block stays
    m->free_block(a);
    EXPECT_EQ(m->live_blocks(), before);
}

TEST(RawMemory, AddressOfTakesItsOwnBlockEachCall) {
    RawMemoryLock m = lock_raw_memory(runtime());
    size_t before = m->live_blocks();
    // The explicit length keeps the terminating zero byte, three bytes in all.
    std::string hi("hi\0", 3);
    // Each call copies the bytes into a new block: two calls, two addresses, two more live blocks.
    uint64_t a = m->address_of_bytes(hi).value();
    uint64_t b = m->address_of_bytes(hi).value();
    EXPECT_NE(a, b);
    EXPECT_EQ(m->live_blocks(), before + 2);
    // 72 is 'H'; b keeps 'h' (104), even after a is freed.
    m->checked_pointer_write(a, 72, CTypeKind::U8, layouts());
    // A write through one shows through no other.
    EXPECT_EQ(shown(m->checked_pointer_read(b, CTypeKind::U8, layouts())), "104");
    m->free_block(a);
    EXPECT_EQ(shown(m->checked_pointer_read(b, CTypeKind::U8, layouts())), "104");
    m->free_block(b);
    EXPECT_EQ(m->live_blocks(), before);
}

TEST(RawMemory, VolatileAccessesUseMemoryFirstThenTheirOwnCells) {
    EXPECT_EQ(volatile_read_value(runtime(), 3000), 0);
    // 3000 lies in no block, so the write goes to a simulated cell and 3.7 comes back as its whole
    // part.
    EXPECT_TRUE(volatile_write_value(runtime(), 3000, Value::number(3.7), Span{1, 1}).is_ok());
    EXPECT_EQ(volatile_read_value(runtime(), 3000), 3);  // served as a u32 from the simulated cell
    EXPECT_TRUE(volatile_write_value(runtime(), 3008, Value::boolean(true), Span{1, 1}).is_ok());
    EXPECT_EQ(volatile_read_value(runtime(), 3008), 1);
    EvalResult bad = volatile_write_value(runtime(), 3016, Value::text("x"), Span{4, 2});
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(control_flow_display_fmt(bad.error()),
              "Galat Runtime [baris 4, kolom 2]: Nilai memori volatil harus berupa angka atau boolean");

    uint64_t block;
    {
        RawMemoryLock m = lock_raw_memory(runtime());
        // The lock is scoped so it is released before the volatile calls, which take the runtime
        // rather than the lock.
        block = m->allocate_block(4).value();
    }
    // Inside a live block the write goes to memory, so -1 reads back as the u32 4294967295.
    EXPECT_TRUE(volatile_write_value(runtime(), block, Value::number(-1), Span{1, 1}).is_ok());
    EXPECT_EQ(volatile_read_value(runtime(), block), 4294967295.0);
    {
        RawMemoryLock m = lock_raw_memory(runtime());
        m->free_block(block);
    }
    // Freed, with no simulated cell: the volatile cell answers.
    EXPECT_EQ(volatile_read_value(runtime(), block), -1);
}

TEST(RawMemory, ThreadsShareBlocks) {
    uint64_t a;
    {
        RawMemoryLock m = lock_raw_memory(runtime());
        // 64 bytes hold eight u64 counters, one for each thread at a + 8*t.
        a = m->allocate_block(8 * 8).value();
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([a, t] {
            for (int i = 0; i < 1000; ++i) {
                // The lock is taken for each read-then-write pair, so no other thread's step falls
                // between them and each counter reaches exactly 1000.
                RawMemoryLock m = lock_raw_memory(runtime());
                double v = m->checked_pointer_read(a + 8 * t, CTypeKind::U64, layouts()).value();
                m->checked_pointer_write(a + 8 * t, v + 1, CTypeKind::U64, layouts());
            }
        });
    }
    for (std::thread& th : threads) th.join();
    RawMemoryLock m = lock_raw_memory(runtime());
    for (int t = 0; t < 8; ++t) EXPECT_EQ(m->checked_pointer_read(a + 8 * t, CTypeKind::U64, layouts()).value(), 1000);
    m->free_block(a);
}
