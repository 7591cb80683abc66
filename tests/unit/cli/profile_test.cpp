// The memory profiler's model: the size estimate of each kind of result and the
// cycle search over reference graphs the command itself never builds (longer
// cycles, shared targets, references to ids without a record).
#include "cli/commands/profile.hpp"
#include "runtime/value.hpp"

#include <gtest/gtest.h>

using namespace tarvo;

// The expected sizes fix the estimate for text, list, map, nihil and range values, so any change
// to the estimate formula must update these numbers. The text case (34 for ten characters) matches
// the sizes SummaryCountsBytesPerTypeAndPeak passes by hand: 26 for "ab" and 25 for "c".
TEST(MemoryProfiler, EstimatesSizesPerKind) {
    ValueMap two;
    two.insert_or_assign("a", Value::number(1));
    two.insert_or_assign("b", Value::number(2));
    EXPECT_EQ(estimate_value_size(Value::text("0123456789")), 34u);
    EXPECT_EQ(estimate_value_size(Value::list({Value::number(1), Value::number(2), Value::number(3)})), 80u);
    EXPECT_EQ(estimate_value_size(Value::map(std::move(two))), 128u);
    EXPECT_EQ(estimate_value_size(Value::nihil()), 16u);
    EXPECT_EQ(estimate_value_size(Value::range(1, 5)), 16u);
}

// Each case gives a number of records, the references between their ids and the exact cycles
// expected. Ids run from 1 up to the record count, so an id such as 9 or 7 has no record here.
TEST(MemoryProfiler, FindsCyclesAlongTheSearchPath) {
    struct Case {
        const char* name;
        int records;
        std::vector<std::pair<uint64_t, uint64_t>> edges;
        std::vector<std::vector<uint64_t>> cycles;
    };
    // In "ring entered from outside", 1 points into the ring 2→3→2 but is not part of it. Only {2,
    // 3} is expected, so a cycle holds just the ids on the loop, not the path that led to it.
    const Case cases[] = {
        {"no references", 3, {}, {}},
        {"self reference", 2, {{2, 2}}, {{2}}},
        {"three in a ring", 3, {{1, 2}, {2, 3}, {3, 1}}, {{1, 2, 3}}},
        {"shared target is no cycle", 3, {{1, 3}, {2, 3}}, {}},
        {"reference to an id without a record", 1, {{1, 9}}, {}},
        {"edge from an unknown id is dropped", 1, {{7, 1}}, {}},
        {"ring entered from outside", 3, {{1, 2}, {2, 3}, {3, 2}}, {{2, 3}}},
    };
    for (const Case& c : cases) {
        // A fresh profiler for each case, so records and references from one case never reach the
        // next.
        MemoryProfiler profiler;
        // Each track_allocation adds one record, and the cases assume the ids come out as 1, 2, …
        // in that order.
        for (int i = 0; i < c.records; ++i) profiler.track_allocation(Value::nihil(), 16);
        for (auto [from, to] : c.edges) profiler.add_reference(from, to);
        // The result is compared as a nested vector, so both the order of the cycles and the order
        // of ids inside each cycle must match.
        EXPECT_EQ(profiler.detect_cycles(), c.cycles) << c.name;
    }
}

// One ring of 200000 records. A search that recursed once per step along the chain would need that
// many stack frames, and this test checks that the search finishes and still finds the whole ring.
TEST(MemoryProfiler, LongReferenceChainDoesNotExhaustTheStack) {
    MemoryProfiler profiler;
    constexpr uint64_t kCount = 200000;
    for (uint64_t i = 0; i < kCount; ++i) profiler.track_allocation(Value::nihil(), 16);
    // References 1→2, 2→3, … up to (kCount−1)→kCount form an open chain.
    for (uint64_t i = 1; i < kCount; ++i) profiler.add_reference(i, i + 1);
    // This reference closes the chain into a single ring of kCount ids.
    profiler.add_reference(kCount, 1);
    auto cycles = profiler.detect_cycles();
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].size(), kCount);
}

// Three records with sizes given by hand: text 26 + 25 = 51, nihil 16, total 67. Nothing is freed,
// so the peak equals the current total.
TEST(MemoryProfiler, SummaryCountsBytesPerTypeAndPeak) {
    MemoryProfiler profiler;
    profiler.track_allocation(Value::text("ab"), 26);
    profiler.track_allocation(Value::nihil(), 16);
    profiler.track_allocation(Value::text("c"), 25);
    ProfileSummary summary = profiler.profile_summary();
    // bytes_per_type is an ordered vector, and "teks" comes before "nihil" here. The types are
    // expected in the order they were first tracked, not in order of size or name.
    EXPECT_EQ(summary.bytes_per_type, (std::vector<std::pair<std::string, uint64_t>>{{"teks", 51}, {"nihil", 16}}));
    EXPECT_EQ(summary.current_bytes, 67u);
    EXPECT_EQ(summary.peak_bytes, 67u);
    EXPECT_EQ(summary.objects, 3u);
    EXPECT_EQ(summary.cycles, 0u);
}
