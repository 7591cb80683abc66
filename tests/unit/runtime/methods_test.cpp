// The merge sort behind the list method `sort` and the `urutkan` builtin:
// stable under a consistent order, and safe (a permutation, no read outside
// the list) under comparators that are not; and the order that sort_values
// gives numbers and texts through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/environment.hpp"
#include "runtime/sort.hpp"

using namespace tarvo;

TEST(StableMergeSort, MatchesStableSortOnEveryLengthAroundTheRunSize) {
    std::mt19937 rng(7);
    for (size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 33u, 100u, 1000u}) {
        std::vector<std::pair<int, size_t>> items;
        for (size_t i = 0; i < n; ++i) items.emplace_back(static_cast<int>(rng() % 10), i);
        auto expected = items;
        auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(expected.begin(), expected.end(), by_key);
        stable_merge_sort(items, by_key);
        EXPECT_EQ(items, expected) << "n = " << n;
    }
}

TEST(StableMergeSort, InconsistentComparatorsStillGiveAPermutation) {
    std::mt19937 rng(11);
    for (size_t n : {5u, 17u, 64u, 1001u}) {
        std::vector<int> items(n);
        for (size_t i = 0; i < n; ++i) items[i] = static_cast<int>(i);
        stable_merge_sort(items, [&](int, int) { return rng() % 2 == 0; });
        std::sort(items.begin(), items.end());
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(items[i], static_cast<int>(i));
        stable_merge_sort(items, [](int, int) { return true; });
        std::sort(items.begin(), items.end());
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(items[i], static_cast<int>(i));
    }
}

// A list of numbers is sorted over the bare numbers; what comes out must be
// exactly what merging the Values themselves gives, bit for bit, even where
// the order is not a strict weak one (NaN) or ties are told apart only by
// their bits (0 and -0).
TEST(SortValues, NumbersComeOutAsTheMergeOfTheValuesWouldPutThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pool[] = {nan, 0.0, -0.0, 1.0, -1.0, 2.5, 1e300, -std::numeric_limits<double>::infinity(), 7.0};
    std::mt19937 rng(3);
    for (size_t n : {0u, 1u, 5u, 16u, 17u, 40u, 300u}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<Value> items;
            for (size_t i = 0; i < n; ++i) items.push_back(Value::number(pool[rng() % std::size(pool)]));
            std::vector<Value> expected = items;
            stable_merge_sort(expected, [](const Value& a, const Value& b) { return a.as_number() < b.as_number(); });
            ASSERT_TRUE(sort_values(items, Span{}).is_ok());
            ASSERT_EQ(items.size(), expected.size());
            for (size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(items[i].is_number());
                EXPECT_EQ(std::bit_cast<uint64_t>(items[i].as_number()), std::bit_cast<uint64_t>(expected[i].as_number()))
                    << "n = " << n << ", round " << round << ", at " << i;
            }
        }
    }
}

// Texts sort by their bytes, unsigned, a prefix first, and equal texts keep
// their order: the keys carry only the first eight bytes, so the cases sit
// around that width (shorter texts, NUL bytes, equal first words).
TEST(SortValues, TextsSortByTheirBytesAndEqualOnesKeepTheirOrder) {
    const std::vector<std::string> pool = {
        "", std::string("\0", 1), "a", std::string("a\0", 2), "abcdefgh", std::string("abcdefgh\0", 9),
        "abcdefghi", "abcdefgg\xff", "abcdefgh\x80", "\xc3\xa9", "\x7f", "t1000018691", "t100001869", "t10000186",
        "zzzzzzzzzzzzzzzz", "zzzzzzzzzzzzzzzy",
    };
    std::mt19937 rng(5);
    for (size_t n : {2u, 16u, 17u, 100u, 1000u}) {
        std::vector<Value> items;
        for (size_t i = 0; i < n; ++i) items.push_back(Value::text(pool[rng() % pool.size()]));
        std::vector<Value> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [](const Value& a, const Value& b) {
            return std::string_view(a.as_text()) < std::string_view(b.as_text());
        });
        ASSERT_TRUE(sort_values(items, Span{}).is_ok());
        ASSERT_EQ(items.size(), expected.size());
        // The same objects in the same places: equal texts came out in the
        // order they went in.
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(items[i].payload(), expected[i].payload()) << "n = " << n << ", at " << i;
    }
}
