// The write-ahead log: record layout, checksums, numbering across opens and
// the repair of a torn tail.
#include <gtest/gtest.h>

#include <functional>

#include "db_fixture.hpp"
#include "zovizavav/storage/wal.hpp"

namespace tarvo::db {
namespace {

using WalTest = testing::TempDirTest;

TEST(WalRecordFormat, Checksums) {
    EXPECT_EQ(wal_checksum("abc"), 0x556u);
    WalRecord checkpoint{1, 0, kWalCheckpoint, 0, 0, ""};
    std::string bytes = wal_encode_record(checkpoint);
    ASSERT_EQ(bytes.size(), 35u);
    EXPECT_EQ(bytes.substr(0, 4), "1LAW");
    uint32_t stored = 0;
    for (int i = 3; i >= 0; --i) stored = (stored << 8) | static_cast<unsigned char>(bytes[31 + i]);
    EXPECT_EQ(stored, 0x18003839u);
}

TEST(WalRecordFormat, LogPathReplacesTheLastExtension) {
    EXPECT_EQ(wal_path_for("data.tvdb"), "data.wal");
    EXPECT_EQ(wal_path_for("dir/a.b.tvdb"), "dir/a.b.wal");
    EXPECT_EQ(wal_path_for("plain"), "plain.wal");
}

TEST_F(WalTest, NumberingGoesOnAfterReopening) {
    {
        auto w = WalManager::open(path("d.tvdb")).release_value();
        EXPECT_EQ(w->append(1, kWalInsert, 1, 0, "x").release_value(), 1u);
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(w->append(1, kWalInsert, 1, 0, ""));
    }
    auto w = WalManager::open(path("d.tvdb")).release_value();
    EXPECT_EQ(w->append(0, kWalCheckpoint, 0, 0, "").release_value(), 8u);
    auto records = w->read_all().release_value();
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[0].payload, "x");
    EXPECT_EQ(records[7].kind, kWalCheckpoint);
}

TEST_F(WalTest, HighestNumberWinsAndKindsOutOfRangeReadAsInsert) {
    std::string log;
    for (auto [lsn, kind] : {std::pair<uint64_t, uint8_t>{5, 0}, {9, 9}, {3, 200}})
        log += wal_encode_record(WalRecord{lsn, 1, kind, 0, 0, ""});
    spit(path("d.wal"), log);
    auto w = WalManager::open(path("d.tvdb")).release_value();
    auto records = w->read_all().release_value();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, kWalInsert);
    EXPECT_EQ(records[1].kind, 9);
    EXPECT_EQ(records[2].kind, kWalInsert);
    EXPECT_EQ(w->append(1, kWalInsert, 0, 0, "").release_value(), 10u);
}

TEST_F(WalTest, TornTailIsCutSoThatLaterRecordsStayReadable) {
    std::string whole = wal_encode_record(WalRecord{1, 1, kWalInsert, 1, 0, "abc"});
    std::string torn = wal_encode_record(WalRecord{2, 1, kWalInsert, 1, 0, "defgh"}).substr(0, 20);
    spit(path("d.wal"), whole + torn);
    {
        auto w = WalManager::open(path("d.tvdb")).release_value();
        EXPECT_EQ(slurp(path("d.wal")).size(), whole.size());
        EXPECT_EQ(w->append(1, kWalCommit, 0, 0, "").release_value(), 2u);
    }
    auto w = WalManager::open(path("d.tvdb")).release_value();
    EXPECT_EQ(w->read_all().release_value().size(), 2u);
}

// Logs longer than one read: records across read boundaries, payloads
// longer than a read, and a tail torn far into the file.
TEST_F(WalTest, LongLogsReadWholeAndTheirTornTailIsCut) {
    std::string log;
    std::vector<std::string> payloads;
    for (size_t i = 0; i < 400; ++i) {
        size_t length = i % 50 == 7 ? 100000 + i : i * 37 % 900;
        payloads.push_back(std::string(length, static_cast<char>('a' + i % 26)));
        log += wal_encode_record(WalRecord{i + 1, 1, kWalInsert, 1, 0, payloads.back()});
    }
    std::string torn = wal_encode_record(WalRecord{401, 1, kWalInsert, 1, 0, std::string(90000, 'z')});
    spit(path("d.wal"), log + torn.substr(0, 70000));
    auto w = WalManager::open(path("d.tvdb")).release_value();
    EXPECT_EQ(slurp(path("d.wal")).size(), log.size());
    auto records = w->read_all().release_value();
    ASSERT_EQ(records.size(), payloads.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].lsn, i + 1);
        EXPECT_EQ(records[i].payload, payloads[i]) << i;
    }
    EXPECT_EQ(w->append(1, kWalCommit, 0, 0, "").release_value(), 401u);
}

// A log of a few thousand records whose numbers do not rise in file order,
// with payloads around and beyond a read's size, and each way its tail can be
// torn: opening keeps exactly the whole records, numbers on after the
// highest, and every later scan sees the same records.
TEST_F(WalTest, OpenOverThousandsOfRecordsKeepsTheWholeOnesAndTheirNumbering) {
    std::vector<WalRecord> written;
    std::string log;
    for (uint64_t i = 0; i < 3000; ++i) {
        size_t length = i % 997 == 5 ? 300000 + i : i % 7 == 0 ? 0 : i * 53 % 700;
        WalRecord r{i % 11 == 3 ? 9000 - i : i + 1, i / 4, static_cast<uint8_t>(1 + i % 7),
                    static_cast<uint32_t>(i * 7), static_cast<uint16_t>(i % 300),
                    std::string(length, static_cast<char>('a' + i % 26))};
        log += wal_encode_record(r);
        written.push_back(std::move(r));
    }
    uint64_t highest = 0;
    for (const WalRecord& r : written) highest = std::max(highest, r.lsn);
    std::string next = wal_encode_record(WalRecord{5, 1, kWalInsert, 1, 0, std::string(400, 'n')});
    std::string huge_length = next;
    huge_length[27] = huge_length[28] = huge_length[29] = huge_length[30] = '\x7f';
    struct Tail {
        const char* what;
        std::string bytes;
    };
    const Tail tails[] = {
        {"nothing", ""},
        {"cut in the header", next.substr(0, 30)},
        {"cut in the payload", next.substr(0, 200)},
        {"cut in the checksum", next.substr(0, next.size() - 1)},
        {"bytes without the magic", std::string(100, '\0')},
        {"a length beyond the file", huge_length},
    };
    for (const Tail& tail : tails) {
        SCOPED_TRACE(tail.what);
        spit(path("d.wal"), log + tail.bytes);
        {
            auto w = WalManager::open(path("d.tvdb")).release_value();
            EXPECT_EQ(slurp(path("d.wal")).size(), log.size());
            EXPECT_EQ(w->max_lsn().release_value(), highest);
            EXPECT_EQ(w->record_count().release_value(), written.size());
            EXPECT_EQ(w->append(2, kWalCommit, 0, 0, "c").release_value(), highest + 1);
        }
        auto w = WalManager::open(path("d.tvdb")).release_value();
        auto records = w->read_all().release_value();
        ASSERT_EQ(records.size(), written.size() + 1);
        for (size_t i = 0; i < written.size(); ++i) {
            const WalRecord& a = records[i];
            const WalRecord& b = written[i];
            ASSERT_TRUE(a.lsn == b.lsn && a.txn_id == b.txn_id && a.kind == b.kind && a.page_id == b.page_id &&
                        a.slot == b.slot && a.payload == b.payload)
                << "record " << i;
        }
        EXPECT_EQ(records.back().lsn, highest + 1);
        EXPECT_EQ(records.back().payload, "c");
    }
}

// A closed log's held-records buffer is taken by the next log opened: the
// next log's file holds exactly the records appended to it, none of the
// bytes the buffer carried before, and the closed log lost none of its own.
TEST_F(WalTest, ALogOpenedAfterAnotherWritesExactlyItsOwnRecords) {
    std::string first_expected;
    {
        auto w = WalManager::open(path("a.tvdb")).release_value();
        ASSERT_TRUE(w->hold(true));
        // Past the held size, so the buffer grows large and is written
        // once during the hold; the last records are still held at close.
        for (uint64_t i = 1; i <= 6; ++i) {
            std::string payload(i == 6 ? 10 : 300'000, static_cast<char>('a' + i));
            first_expected += wal_encode_record(WalRecord{i, 7, kWalInsert, 2, 3, payload});
            ASSERT_TRUE(w->append(7, kWalInsert, 2, 3, payload));
        }
    }
    EXPECT_EQ(slurp(path("a.wal")), first_expected);

    std::string second_expected;
    {
        auto w = WalManager::open(path("b.tvdb")).release_value();
        ASSERT_TRUE(w->hold(true));
        for (uint64_t i = 1; i <= 2; ++i) {
            second_expected += wal_encode_record(WalRecord{i, 1, kWalUpdate, 4, 0, std::string(i, 'x')});
            ASSERT_TRUE(w->append(1, kWalUpdate, 4, 0, std::string(i, 'x')));
        }
        ASSERT_TRUE(w->hold(false));
        EXPECT_EQ(slurp(path("b.wal")), second_expected);
        second_expected += wal_encode_record(WalRecord{3, 0, kWalCheckpoint, 0, 0, ""});
        ASSERT_TRUE(w->append(0, kWalCheckpoint, 0, 0, ""));
        ASSERT_TRUE(w->hold(true));
    }
    EXPECT_EQ(slurp(path("b.wal")), second_expected);
    EXPECT_EQ(slurp(path("a.wal")), first_expected);
}

// Runs of records of one length, as statements repeated in a loop log them,
// broken at different places inside the run: opening keeps the records up to
// the break exactly as a record-by-record walk does, and finds the highest
// number wherever it stands in the run.
TEST_F(WalTest, RunsOfOneLengthEndWhereTheirFirstBrokenRecordIs) {
    auto run = [](size_t length) {
        std::vector<std::string> records;
        for (uint64_t lsn = 1; lsn <= 297; ++lsn)
            records.push_back(wal_encode_record(WalRecord{lsn, 1, kWalInsert, 1, 0, std::string(length, 'r')}));
        return records;
    };
    auto joined = [](const std::vector<std::string>& records, size_t count) {
        std::string out;
        for (size_t i = 0; i < count; ++i) out += records[i];
        return out;
    };
    struct Case {
        const char* what;
        size_t broken;  // the record changed, of 297
        std::function<void(std::string&)> change;
        size_t kept;       // whole records kept
        uint64_t highest;  // their highest number
    };
    const Case cases[] = {
        {"a record of another length", 45,
         [](std::string& r) { r = wal_encode_record(WalRecord{46, 1, kWalUpdate, 1, 0, "xyz"}); }, 297, 297},
        {"a record without a payload", 131,
         [](std::string& r) { r = wal_encode_record(WalRecord{132, 1, kWalCommit, 0, 0, ""}); }, 297, 297},
        {"the highest number in the run", 77, [](std::string& r) { r[4] = '\x70'; r[5] = '\x70'; }, 297, 0x7070},
        {"bytes without the magic", 203, [](std::string& r) { r[0] = 'X'; }, 203, 203},
        {"a length beyond the file", 9, [](std::string& r) { r[30] = '\x7f'; }, 9, 9},
        {"a last length one byte too long", 296, [](std::string& r) { r[27] = static_cast<char>(r[27] + 1); }, 296,
         296},
        {"a tail cut in the last record", 296, [](std::string& r) { r.resize(r.size() - 3); }, 296, 296},
    };
    // The longest runs cross the pieces the log is read in.
    for (size_t length : {size_t{0}, size_t{40}, size_t{400}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", length " << length);
            std::vector<std::string> records = run(length);
            c.change(records[c.broken]);
            spit(path("d.wal"), joined(records, records.size()));
            auto w = WalManager::open(path("d.tvdb")).release_value();
            EXPECT_EQ(slurp(path("d.wal")), joined(records, c.kept));
            EXPECT_EQ(w->max_lsn().release_value(), c.highest);
            EXPECT_EQ(w->record_count().release_value(), c.kept);
            EXPECT_EQ(w->append(1, kWalCommit, 0, 0, "").release_value(), c.highest + 1);
        }
    }
}

TEST_F(WalTest, LengthBeyondTheFileEndsTheScan) {
    std::string rec = wal_encode_record(WalRecord{1, 1, kWalInsert, 1, 0, "abc"});
    std::string bad = wal_encode_record(WalRecord{2, 1, kWalInsert, 1, 0, ""});
    bad[27] = bad[28] = bad[29] = bad[30] = '\xff';
    spit(path("d.wal"), rec + bad);
    auto w = WalManager::open(path("d.tvdb")).release_value();
    EXPECT_EQ(w->read_all().release_value().size(), 1u);
}

}  // namespace
}  // namespace tarvo::db
