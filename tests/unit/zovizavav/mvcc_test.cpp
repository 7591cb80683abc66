// Visibility of row versions, rule by rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zovizavav/storage/mvcc.hpp"

namespace tarvo::db {
namespace {

// Id 0 reads as committed, and an id not yet begun, 1, reads as aborted. begin still hands out ids
// from 1 upward, and committing an id never begun (40) records it as committed.
TEST(Mvcc, StatusesAndIds) {
    TransactionManager m;
    EXPECT_EQ(m.status(0), kTxnCommitted);
    EXPECT_EQ(m.status(1), kTxnAborted);
    EXPECT_EQ(m.begin(), 1u);
    EXPECT_EQ(m.begin(), 2u);
    m.commit(40);
    EXPECT_EQ(m.status(40), kTxnCommitted);
}

TEST(Mvcc, VisibilityRules) {
    TransactionManager m;
    uint64_t committed = m.begin();  // 1
    m.commit(committed);
    uint64_t aborted = m.begin();  // 2
    m.abort(aborted);
    uint64_t active = m.begin();  // 3
    uint64_t reader = m.begin();  // 4
    Snapshot s = m.take_snapshot();
    std::vector<uint64_t> at_snapshot = s.active;
    std::sort(at_snapshot.begin(), at_snapshot.end());
    // The order of the snapshot's active list is not relied on, hence the sort.
    EXPECT_EQ(at_snapshot, (std::vector<uint64_t>{active, reader}));
    uint64_t later = m.begin();  // 5, after the snapshot
    m.commit(later);
    m.commit(active);  // commits after the snapshot: still invisible to it

    struct Case {
        MvccHeader h;
        bool visible;
        const char* why;
    };
    // Each header is {creator, deleter}, and a deleter of 0 means not deleted. Commits made after
    // the snapshot, by active and by later, leave the snapshot's view unchanged.
    const Case cases[] = {
        {{reader, 0}, true, "own version"},
        {{reader, reader}, false, "own deletion"},
        {{later, 0}, false, "created after the snapshot"},
        {{active, 0}, false, "creator active at the snapshot"},
        {{aborted, 0}, false, "aborted creator"},
        {{0, 0}, true, "pre-existing"},
        {{committed, 0}, true, "committed creator"},
        {{committed, committed}, false, "deleted before the snapshot"},
        {{committed, active}, true, "deleter active at the snapshot"},
        {{committed, aborted}, true, "aborted deleter"},
        {{committed, reader}, false, "deleted by the reader"},
        {{committed, later}, true, "deleted after the snapshot"},
    };
    // The reader's own id, 4, is what makes its own creations visible and its own deletions
    // hidden.
    for (const Case& c : cases) EXPECT_EQ(m.is_visible(c.h, s, reader), c.visible) << c.why;
    // A fresh snapshot, taken after active committed, sees its version. Only the still-open reader
    // remains active.
    EXPECT_TRUE(m.is_visible({active, 0}, m.take_snapshot(), reader));
    EXPECT_EQ(m.take_snapshot().active, std::vector<uint64_t>{reader});
}

}  // namespace
}  // namespace tarvo::db

#include "zovizavav/storage/cdc.hpp"

namespace tarvo::db {
namespace {

TEST(ChangeCapture, HistoryKeepsTheNewestEvents) {
    // Before the history fills, as it fills, and after it wrapped once and more.
    CdcHub hub(3);
    // The hub keeps at most 3 events, oldest first. After publishing lsn 8 it holds 6, 7, 8.
    for (uint64_t lsn = 1; lsn <= 8; ++lsn) {
        hub.publish(cdc_change_event_new(lsn, 1, "T", ChangeOp::Insert, nullptr, nullptr));
        std::vector<uint64_t> lsns;
        for (const ChangeEvent& e : hub.history()) lsns.push_back(e.lsn);
        std::vector<uint64_t> newest;
        for (uint64_t l = lsn > 3 ? lsn - 2 : 1; l <= lsn; ++l) newest.push_back(l);
        EXPECT_EQ(lsns, newest) << "after " << lsn;
    }
    // published counts every event, including those dropped from the history.
    EXPECT_EQ(hub.published(), 8u);
    ChangeEvent begin = cdc_change_event_new(0, 2, "", ChangeOp::Begin, nullptr, nullptr);
    EXPECT_TRUE(begin.table_name().empty());
    EXPECT_FALSE(begin.old_row || begin.new_row);
    // The timestamp is a wall-clock count of milliseconds, checked only against a lower bound.
    EXPECT_GT(begin.timestamp_ms, 1'600'000'000'000);
}

// Hubs made one after another (a database closed and opened again) pass
// their history's memory on: the next hub starts empty, wraps at its own
// size, and the rows a dropped hub's events held are let go with it.
TEST(ChangeCapture, AHubMadeAfterAnotherStartsEmptyAndLetsTheOldRowsGo) {
    auto row = std::make_shared<const Row>();
    auto history_lsns = [](const CdcHub& hub) {
        std::vector<uint64_t> lsns;
        for (const ChangeEvent& e : hub.history()) lsns.push_back(e.lsn);
        return lsns;
    };
    {
        CdcHub first(5);
        for (uint64_t lsn = 1; lsn <= 12; ++lsn)
            first.publish(cdc_change_event_new(lsn, 1, "T", ChangeOp::Update, row, row));
        // Five of the twelve events are kept, each holding the row as both old and new. That is 10
        // references plus the local `row`, giving 11.
        EXPECT_EQ(row.use_count(), 11);
    }
    // Destroying the hub releases every reference its kept events held.
    EXPECT_EQ(row.use_count(), 1);
    CdcHub second(2);
    CdcHub third(4);
    EXPECT_TRUE(second.history().empty() && third.history().empty());
    for (uint64_t lsn = 1; lsn <= 3; ++lsn) {
        second.publish(cdc_change_event_new(lsn, 1, "T", ChangeOp::Insert, nullptr, row));
        third.publish(cdc_change_event_new(lsn, 1, "T", ChangeOp::Insert, nullptr, row));
    }
    // A size-2 hub has wrapped and kept only lsns 2 and 3, while the size-4 hub still holds all
    // three.
    EXPECT_EQ(history_lsns(second), (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(history_lsns(third), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(second.published(), 3u);
}

}  // namespace
}  // namespace tarvo::db
