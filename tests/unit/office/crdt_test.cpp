// The text CRDT: path allocation, local edits, remote integration, convergence.
#include <gtest/gtest.h>

#include "office/crdt.hpp"

using namespace tarvo::office;

namespace {

using Path = std::vector<uint32_t>;

// Collects only the visible characters, so deleted ones drop out of the comparison.
std::string crdt_text_of(const TextCrdt& replica) {
    std::string out;
    crdt_visible_text(replica.characters, out);
    return out;
}

// Each expectation is the floored midpoint of its bounds, where a missing left neighbour counts as
// 0 and a missing right one as 4294967295. Adjacent 4 and 5 leave no room, so a second level is
// added, and between 4 and 4,1 a third.
TEST(Crdt, AllocatesPathsBetweenNeighbours) {
    const Path p0{2147483647};
    const Path four{4};
    const Path five{5};
    const Path four_one{4, 1};
    const struct {
        const Path* left;
        const Path* right;
        Path want;
    } cases[] = {
        {nullptr, nullptr, {2147483647}},
        {&p0, nullptr, {3221225471}},
        {nullptr, &p0, {1073741823}},
        {&four, &five, {4, 2147483647}},
        {&four, &four_one, {4, 0, 2147483647}},
    };
    for (const auto& c : cases) EXPECT_EQ(crdt_path_between(c.left, c.right), c.want);
}

// Each append halves the gap to 4294967295, so character 31 sits at 4294967294 with no room above,
// and the next two descend a level and halve there.
TEST(Crdt, TypingAtTheEndHalvesTheGap) {
    TextCrdt t;
    t.client_id = "a";
    for (int k = 0; k < 34; ++k) crdt_insert_char(t, k, U'x');
    EXPECT_EQ(t.characters[31].id.path, (Path{4294967294U}));
    EXPECT_EQ(t.characters[32].id.path, (Path{4294967294U, 2147483647}));
    EXPECT_EQ(t.characters[33].id.path, (Path{4294967294U, 3221225471U}));
}

TEST(Crdt, InsertsDeletesAndIntegrates) {
    TextCrdt t;
    t.client_id = "a";
    crdt_insert_text(t, 0, "abc");
    ASSERT_EQ(t.characters.size(), 3U);
    // This is the third step of that halving, 4294967295 minus 2 to the 29; each insert ticks the
    // clock.
    EXPECT_EQ(t.characters[2].id.path, (Path{3758096383U}));
    EXPECT_EQ(t.characters[2].lamport, 3U);
    EXPECT_EQ(t.clock.counter, 3U);

    // Past the end appends (the path of an empty text would sort first).
    crdt_insert_char(t, 99, U'd');
    EXPECT_EQ(crdt_text_of(t), "abcd");

    // Index 4 is past the four visible characters, so nothing is deleted and the clock does not
    // tick.
    EXPECT_FALSE(crdt_delete_at(t, 4).has_value());
    EXPECT_EQ(t.clock.counter, 4U);
    const std::optional<CrdtChar> del = crdt_delete_at(t, 1);
    ASSERT_TRUE(del.has_value());
    EXPECT_TRUE(del->is_deleted);
    EXPECT_EQ(crdt_text_of(t), "acd");

    TextCrdt other;
    other.client_id = "b";
    // Rebuilding from undeleted copies gives abcd. Applying the deletion twice removes b once, and
    // a later live copy does not revive it.
    for (const CrdtChar& c : t.characters) {
        CrdtChar live = c;
        live.is_deleted = false;
        crdt_apply_remote_char(other, live);
    }
    EXPECT_EQ(crdt_text_of(other), "abcd");
    crdt_apply_remote_char(other, *del);
    crdt_apply_remote_char(other, *del);
    EXPECT_EQ(crdt_text_of(other), "acd");
    CrdtChar revived = *del;
    revived.is_deleted = false;
    crdt_apply_remote_char(other, revived);
    EXPECT_EQ(crdt_text_of(other), "acd");

    TextCrdt fresh;
    // A remote lamport of 10 on a clock at 3 gives 11, one past the larger of the two.
    fresh.clock.counter = 3;
    CrdtChar late = t.characters[0];
    late.lamport = 10;
    crdt_apply_remote_char(fresh, late);
    EXPECT_EQ(fresh.clock.counter, 11U);
}

TEST(Crdt, ConcurrentEditsConverge) {
    // Each op count is twice the base length plus the two inserted letters, as in 3 + 3 + 1 + 1 =
    // 8. At equal positions peer a's letter comes first, and position 9 on ab appends.
    const struct {
        std::string base;
        CrdtEdit a;
        CrdtEdit b;
        std::string text;
        uint64_t ops;
        uint64_t clock;
    } cases[] = {
        {"abc", {3, "X"}, {0, "Y"}, "YabcX", 8, 9},
        {"abc", {1, "X"}, {1, "Y"}, "aXYbc", 8, 9},
        {"", {0, "X"}, {0, "Y"}, "XY", 2, 2},
        {"ab", {9, "X"}, {0, "Y"}, "YabX", 6, 7},
    };
    for (const auto& c : cases) {
        const ConvergenceReport r = crdt_simulate_convergence(c.base, c.a, c.b);
        EXPECT_EQ(r.peer_a_converged, c.text) << c.base;
        EXPECT_EQ(r.peer_b_converged, c.text) << c.base;
        EXPECT_TRUE(r.converged);
        EXPECT_EQ(r.total_ops_exchanged, c.ops);
        EXPECT_EQ(r.causal_lamport_clock, c.clock);
    }
}

}  // namespace
