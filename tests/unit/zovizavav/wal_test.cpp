// The write-ahead log: record layout, checksums, numbering across opens and
// the repair of a torn tail.
#include <gtest/gtest.h>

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
