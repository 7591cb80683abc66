// The page file's layout, slotted records, the buffer pool, page chains and
// overflow records.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <tuple>

#include "db_fixture.hpp"
#include "zovizavav/storage/page_file.hpp"
#include "zovizavav/storage/record_store.hpp"

namespace tarvo::db {
namespace {

using testing::TempDirTest;
using PageFileTest = TempDirTest;

TEST(PageImage, FreshPageAndRecordSlots) {
    // A fresh page holds "1DVT" in bytes 0 to 3 and its id at byte 4. Free space runs from 32, the
    // end of the header, to 4096, the page size. Records are placed downward from the end, and
    // 4-byte slots (offset, length) grow upward from 32. The 10-byte record goes to 4096 - 10 =
    // 4086 with slot (4086, 10) at 32. The 20-byte record goes to 4066 with slot (4066, 20) at 36,
    // leaving free_start at 40.
    Page p = page_init(3, kPageTypeTable);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data.data()), 4), "1DVT");
    EXPECT_EQ(p.u32(4), 3u);
    EXPECT_EQ(p.page_type(), 1);
    EXPECT_EQ(p.free_start(), 32);
    EXPECT_EQ(p.free_end(), 4096);
    EXPECT_TRUE(p.dirty);
    EXPECT_EQ(page_insert_record(p, std::string(10, 'a')), 0);
    EXPECT_EQ(page_insert_record(p, std::string(20, 'b')), 1);
    EXPECT_EQ(p.u16(32), 4086);
    EXPECT_EQ(p.u16(34), 10);
    EXPECT_EQ(p.u16(36), 4066);
    EXPECT_EQ(p.u16(38), 20);
    EXPECT_EQ(p.free_start(), 40);
    EXPECT_EQ(p.free_end(), 4066);
    EXPECT_EQ(*p.record(1), std::string(20, 'b'));
}

// A batch entry's CRC, joined from the page's checksum, is the CRC of its
// bytes read straight through.
TEST(PageImage, BatchEntryCrcIsTheCrcOfItsBytes) {
    std::mt19937 random(7);
    // An entry is a 4-byte prefix followed by one page image.
    std::vector<uint8_t> entry(4 + kPageSize);
    for (int round = 0; round < 20; ++round) {
        for (uint8_t& b : entry) b = static_cast<uint8_t>(random());
        uint32_t checksum = page_checksum(entry.data() + 4);
        // The page checksum is stored little-endian at page offset 28, just as page_checksum's own
        // field. batch_entry_crc must join it with the prefix so the result equals zlib's crc32
        // over all 4 + kPageSize bytes.
        for (int i = 0; i < 4; ++i) entry[4 + 28 + static_cast<size_t>(i)] = static_cast<uint8_t>(checksum >> (8 * i));
        EXPECT_EQ(batch_entry_crc(entry.data(), checksum), crc32(0L, entry.data(), static_cast<uInt>(entry.size())))
            << round;
    }
}

TEST(PageImage, RecordFitsOnlyWithItsSlotEntry) {
    Page p = page_init(1, kPageTypeTable);
    // A record costs its length plus a 4-byte slot: 4096 - 32 - 104 - 4 = 3956 bytes leaves
    // exactly 104 free.
    ASSERT_TRUE(page_insert_record(p, std::string(4096 - 32 - 104 - 4, 'x')));
    ASSERT_EQ(p.free_end() - p.free_start(), 104);
    Page q = p;
    // 101 + 4 = 105 is over the 104 left, while 100 + 4 fits exactly; q is a copy, so p keeps its
    // 104 free bytes.
    EXPECT_FALSE(page_insert_record(q, std::string(101, 'y')));
    EXPECT_TRUE(page_insert_record(q, std::string(100, 'y')));
    // 4096 - 32 - 4 = 4060: one record and its slot on an empty page.
    EXPECT_EQ(kMaxRecordInPage, 4060u);
    Page z = page_init(1, kPageTypeTable);
    int n = 0;
    while (page_insert_record(z, "")) ++n;
    // Empty records cost only their slot: (4096 - 32) / 4 = 1016.
    EXPECT_EQ(n, 1016);
    Page damaged = page_init(1, kPageTypeTable);
    // Header bytes 12 and 14 are set to values beyond the 4096-byte page, and the insert must then
    // report failure.
    damaged.put_u16(12, 60000);
    damaged.put_u16(14, 65000);
    EXPECT_FALSE(page_insert_record(damaged, "x"));
}

// The page checksum is the plain CRC-32 of the page with bytes 28-31 taken
// as zero, whichever way it is computed; other tools check it with zlib.
TEST(PageImage, ChecksumIsTheCrc32WithItsOwnFieldZeroed) {
    std::mt19937 random(7);
    auto filled = [&](int kind) {
        std::array<uint8_t, kPageSize> page{};
        // Kind 0 is all zeros, kind 1 all 0xFF and kind 2 random bytes.
        for (uint8_t& b : page) b = kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<uint8_t>(random());
        return page;
    };
    for (int kind = 0; kind < 3; ++kind) {
        std::array<uint8_t, kPageSize> page = filled(kind);
        // The flipped bytes sit at the page's first and last byte, just before and after the
        // checksum field, and in the middle.
        for (size_t flipped : {size_t{0}, size_t{27}, size_t{32}, size_t{2049}, kPageSize - 1}) {
            page[flipped] ^= 0x40;
            std::array<uint8_t, kPageSize> zeroed = page;
            std::fill(zeroed.begin() + 28, zeroed.begin() + 32, 0);
            uint32_t expected = static_cast<uint32_t>(crc32(0L, zeroed.data(), kPageSize));
            EXPECT_EQ(page_checksum(page), expected) << kind << " " << flipped;
            // The flip is not undone, so the later rounds run with junk already in the checksum
            // field.
            page[29] ^= 0x5A;  // the checksum's own field does not count
            EXPECT_EQ(page_checksum(page), expected) << kind << " " << flipped;
        }
    }
}

TEST_F(PageFileTest, NewFileHoldsTheCatalogPageOnly) {
    // The path's missing sub/dir directories must be created on open; the second argument is the
    // pool size.
    auto pf = PageFile::open(path("sub/dir/a.tvdb"), 0).release_value();
    EXPECT_EQ(pf->page_count(), 1u);
    std::string bytes = slurp(path("sub/dir/a.tvdb"));
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(bytes.substr(0, 4), "1DVT");
    EXPECT_EQ(bytes[8], 0);
}

TEST_F(PageFileTest, PartialTrailingPageIsOverwrittenByTheNextAllocation) {
    { auto pf = PageFile::open(path("a.tvdb"), 0).release_value(); }
    // 904 stray bytes make the file 5000 bytes long. Only whole pages count, so page_count stays
    // 1.
    spit(path("a.tvdb"), slurp(path("a.tvdb")) + std::string(904, 'z'));
    auto pf = PageFile::open(path("a.tvdb"), 0).release_value();
    EXPECT_EQ(pf->page_count(), 1u);
    Page p = pf->allocate(kPageTypeTable);
    EXPECT_EQ(p.page_id, 1u);
    ASSERT_TRUE(pf->flush_all());
    std::string bytes = slurp(path("a.tvdb"));
    // Page 1 is written at offset 4096, over the stray bytes, and the file ends at 8192 with
    // nothing after it.
    EXPECT_EQ(bytes.size(), 8192u);
    EXPECT_EQ(bytes.substr(4096, 4), "1DVT");
}

TEST_F(PageFileTest, WrongMagicIsRefusedWithThePageNumber) {
    { auto pf = PageFile::open(path("a.tvdb"), 0).release_value(); }
    // Three all-zero pages appended become pages 1 to 3, so reading page 3 finds magic 0.
    spit(path("a.tvdb"), slurp(path("a.tvdb")) + std::string(3 * 4096, '\0'));
    auto pf = PageFile::open(path("a.tvdb"), 0).release_value();
    auto r = pf->read(3);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Magic number tidak cocok pada halaman 3: 0x0");
}

TEST_F(PageFileTest, DirtyPageSurvivesAFullPool) {
    auto pf = PageFile::open(path("a.tvdb"), 1).release_value();
    Page p1 = pf->allocate(kPageTypeTable);
    pf->allocate(kPageTypeTable);
    // The flush puts pages 1 and 2 on disk, so the change below lives only in the pool.
    ASSERT_TRUE(pf->flush_all());
    Page one = pf->read(1).release_value();
    ASSERT_TRUE(page_insert_record(one, "hello"));
    // Page 1's new record is only in the pool; with a pool of one, reading pages 2 and 0 next
    // would push it out.
    pf->cache_put(one);
    // Reading other pages through a pool of one keeps the dirty page 1 until
    // a flush writes it.
    ASSERT_TRUE(pf->read(2));
    ASSERT_TRUE(pf->read(0));
    Page again = pf->read(1).release_value();
    EXPECT_EQ(*again.record(0), "hello");
    (void)p1;
}

// A closed file's pool entries go to the next file's pool: that file sees,
// writes and keeps only its own pages, and the first file's stay as they were.
TEST_F(PageFileTest, AFileOpenedAfterAnotherClosedHoldsOnlyItsOwnPages) {
    // Each page gets a record holding the prefix and its page number, and is placed in the pool
    // before one flush writes them all.
    auto fill = [](PageFile& pf, const std::string& prefix, int pages) {
        for (int i = 1; i <= pages; ++i) {
            Page p = pf.allocate(kPageTypeTable);
            ASSERT_TRUE(page_insert_record(p, prefix + std::to_string(i)));
            pf.cache_put(p);
        }
        ASSERT_TRUE(pf.flush_all());
    };
    auto expect_pages = [](PageFile& pf, const std::string& prefix, int pages) {
        // page_count counts page 0 as well as the filled pages.
        EXPECT_EQ(pf.page_count(), static_cast<uint32_t>(pages + 1));
        for (int round = 0; round < 2; ++round)
            for (int i = 1; i <= pages; ++i) {
                auto page = pf.read(static_cast<uint32_t>(i));
                ASSERT_TRUE(page) << prefix << i;
                EXPECT_EQ(page.value().record(0), prefix + std::to_string(i));
            }
    };
    {
        auto a = PageFile::open(path("a.tvdb"), 4).release_value();
        fill(*a, "a", 12);
    }
    {
        auto b = PageFile::open(path("b.tvdb"), 4).release_value();
        fill(*b, "b", 3);
        expect_pages(*b, "b", 3);
        // b has pages 0 to 3 only. a, closed before, had 13 pages, so the read of page 7 must fail
        // instead of being answered from a's pool entries.
        EXPECT_FALSE(b->read(7));
    }
    // Reopened with a pool of four, each file's pages pass through the pool
    // as they are read back, taking entries and letting them go.
    for (auto [file, prefix, pages] : {std::tuple{"a.tvdb", "a", 12}, {"b.tvdb", "b", 3}}) {
        auto pf = PageFile::open(path(file), 4).release_value();
        // finish_open_check must pass before the pages are read back.
        ASSERT_TRUE(pf->finish_open_check());
        expect_pages(*pf, prefix, pages);
    }
}

TEST_F(PageFileTest, ChainsGrowAndOverflowRecordsReadBackWhole) {
    auto pf = PageFile::open(path("a.tvdb"), 4).release_value();
    Page root = pf->allocate(kPageTypeTable);
    uint32_t tail = root.page_id;
    PageUndo undo;
    std::vector<std::string> written;
    // 60 records of 200 bytes, with slots, need 60 × 204 = 12240 bytes, more than one page's 4064
    // free bytes, so the tail must move on.
    for (int i = 0; i < 60; ++i) {
        written.push_back(std::string(200, static_cast<char>('a' + i % 26)));
        ASSERT_TRUE(chain_append(*pf, tail, kPageTypeTable, written.back(), undo));
    }
    // 10000 bytes is more than kMaxRecordInPage (4060), so it must be stored as an overflow
    // record; the final '!' checks that its end is read back too.
    std::string huge(10000, 'H');
    huge[9999] = '!';
    ASSERT_TRUE(chain_append(*pf, tail, kPageTypeTable, huge, undo));
    written.push_back(huge);
    // Committing before reset so the reopened file sees every page.
    ASSERT_TRUE(commit_pages(*pf, undo));
    EXPECT_NE(tail, root.page_id);
    pf.reset();

    auto reopened = PageFile::open(path("a.tvdb"), 4).release_value();
    uint32_t read_tail = 0;
    auto records = chain_read(*reopened, root.page_id, read_tail);
    ASSERT_EQ(records.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(records[i].bytes, written[i]) << i;
    // chain_read reports the tail it reaches, which must be where the appends left it.
    EXPECT_EQ(read_tail, tail);
}

TEST_F(PageFileTest, ReplacedRecordsStayInPlaceOrMove) {
    auto pf = PageFile::open(path("a.tvdb"), 0).release_value();
    uint32_t tail = pf->allocate(kPageTypeTable).page_id;
    PageUndo undo;
    RecordLoc a = chain_append(*pf, tail, kPageTypeTable, "{\"v\":10}", undo).release_value();
    ASSERT_TRUE(chain_append(*pf, tail, kPageTypeTable, "{\"v\":2}", undo));
    // {"v":9} is 7 bytes, shorter than the 8-byte {"v":10}, so it stays in slot a.slot.
    RecordLoc same = chain_replace(*pf, tail, kPageTypeTable, a, "{\"v\":9}", undo).release_value();
    EXPECT_EQ(same.slot, a.slot);
    // {"v":12345} is 11 bytes, longer than the slot's 8, so it moves to new slot 2. The old slot
    // no longer counts, and only two records read back.
    RecordLoc moved = chain_replace(*pf, tail, kPageTypeTable, same, "{\"v\":12345}", undo).release_value();
    EXPECT_EQ(moved.slot, 2);
    uint32_t t2;
    // Page 1 is the first allocated page, the chain's root.
    auto records = chain_read(*pf, 1, t2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytes, "{\"v\":2}");
    EXPECT_EQ(records[1].bytes, "{\"v\":12345}");
    // An in-place replacement pads with blanks, which JSON readers skip.
    uint32_t t3;
    ASSERT_TRUE(chain_replace(*pf, tail, kPageTypeTable, moved, "{}", undo));
    // "{}" is written into the 11-byte slot and padded with 9 blanks.
    EXPECT_EQ(chain_read(*pf, 1, t3)[1].bytes, "{}         ");
}

// Every kind of chain change a statement makes is put back byte for byte
// (and the pages are clean again) when the statement is undone.
TEST_F(PageFileTest, UndoingAStatementPutsBackEveryByteItsChangesTouched) {
    auto pf = PageFile::open(path("a.tvdb"), 0).release_value();
    Page root = pf->allocate(kPageTypeTable);
    uint32_t tail = root.page_id;
    UndoPages setup;
    std::vector<RecordLoc> locs;
    // 14 records of 260 bytes take 14 × 264 = 3696 bytes with slots, so they fit on the root page
    // and the tail stays there.
    for (int i = 0; i < 14; ++i)
        locs.push_back(chain_append(*pf, tail, kPageTypeTable, std::string(260, static_cast<char>('a' + i)), setup)
                           .release_value());
    ASSERT_TRUE(commit_pages(*pf, setup));
    ASSERT_EQ(tail, root.page_id);
    const uint32_t pages = pf->page_count();
    std::vector<Page> before;
    // Snapshot of every page, data and dirty flag, after setup is committed.
    for (uint32_t id = 0; id < pages; ++id) before.push_back(pf->read(id).release_value());

    UndoPages undo;
    auto upper = [](char* rec, size_t size) {
        // Subtracting 32 turns each lower-case letter into its upper-case form.
        for (size_t i = 0; i < size; ++i) rec[i] = static_cast<char>(rec[i] - 32);
        return true;
    };
    ASSERT_TRUE(chain_patch(*pf, locs[0], upper, undo).value());
    // A patch whose callback returns false must report false.
    ASSERT_FALSE(chain_patch(*pf, locs[1], [](char*, size_t) { return false; }, undo).value());
    ASSERT_TRUE(chain_replace(*pf, tail, kPageTypeTable, locs[2], "short", undo));
    ASSERT_TRUE(chain_replace(*pf, tail, kPageTypeTable, locs[3], std::string(300, 'L'), undo));
    ASSERT_TRUE(chain_remove(*pf, locs[4], undo));
    // 9000 bytes is over kMaxRecordInPage, so this append adds overflow pages, and the 200-byte
    // append after it is checked to move the tail off the root.
    ASSERT_TRUE(chain_append(*pf, tail, kPageTypeTable, std::string(9000, 'O'), undo));
    ASSERT_TRUE(chain_append(*pf, tail, kPageTypeTable, std::string(200, 'G'), undo));
    ASSERT_NE(tail, root.page_id);
    // Undoing the statement must return every page in the snapshot to its saved bytes and dirty
    // flag.
    undo_pages(*pf, undo);

    for (uint32_t id = 0; id < pages; ++id) {
        Page now = pf->read(id).release_value();
        EXPECT_EQ(now.data, before[id].data) << id;
        EXPECT_EQ(now.dirty, before[id].dirty) << id;
    }
    uint32_t read_tail = 0;
    auto records = chain_read(*pf, root.page_id, read_tail);
    ASSERT_EQ(records.size(), locs.size());
    EXPECT_EQ(records[0].bytes, std::string(260, 'a'));
    // After the undo the chain ends at the root again, since the pages the appends added are no
    // longer part of it.
    EXPECT_EQ(read_tail, root.page_id);
}

}  // namespace
}  // namespace tarvo::db
