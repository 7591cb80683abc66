// The merge sort behind the list method `sort` and the `urutkan` builtin:
// stable under a consistent order, and safe (a permutation, no read outside
// the list) under comparators that are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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
