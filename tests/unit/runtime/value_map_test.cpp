// The map behind `kamus` and struct fields keeps insertion order through
// every store, overwrite and erase, on both sides of the size where it starts
// keeping a hash index, and finds keys by view and by a hash worked out
// beforehand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/value.hpp"

using namespace tarvo;

namespace {

using Model = std::vector<std::pair<std::string, double>>;

void expect_same(const ValueMap& map, const Model& model, const std::string& step) {
    ASSERT_EQ(map.size(), model.size()) << step;
    size_t i = 0;
    for (const auto& [key, value] : map) {
        ASSERT_EQ(key, model[i].first) << step << " at " << i;
        ASSERT_EQ(value.as_number(), model[i].second) << step << " at " << i;
        ++i;
    }
    for (const auto& [key, value] : model) {
        auto it = map.find(key);
        ASSERT_NE(it, map.end()) << step << " lost " << key;
        ASSERT_EQ(it.value().as_number(), value) << step << " " << key;
        ASSERT_TRUE(map.contains(key, TextHash{}(key))) << step << " " << key;
    }
}

// Random stores, overwrites and erases (by key, by iterator, from the back)
// against a plain vector, in maps that grow well past the unindexed size and
// shrink back below it.
TEST(ValueMap, KeepsInsertionOrderThroughStoresAndErasesAtEverySize) {
    for (const size_t key_pool : {4u, 12u, 40u, 300u}) {
        std::mt19937 rng(static_cast<uint32_t>(key_pool));
        ValueMap map;
        Model model;
        for (int step = 0; step < 6000; ++step) {
            const std::string key = "k" + std::to_string(rng() % key_pool);
            const auto in_model = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
            const double value = step;
            switch (rng() % 7) {
            case 0:
            case 1:
            case 2:
                map.insert_or_assign(key, Value::number(value));
                if (in_model == model.end()) model.emplace_back(key, value);
                else in_model->second = value;
                break;
            case 3:
                map.try_emplace(key, Value::number(value));
                if (in_model == model.end()) model.emplace_back(key, value);
                break;
            case 4:
                ASSERT_EQ(map.erase(key), in_model == model.end() ? 0u : 1u);
                if (in_model != model.end()) model.erase(in_model);
                break;
            case 5:
                if (!model.empty()) {
                    const size_t at = rng() % model.size();
                    auto next = map.erase(map.nth(at));
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                    ASSERT_EQ(next - map.begin(), static_cast<std::ptrdiff_t>(at));
                }
                break;
            default:
                if (!model.empty()) {
                    map.pop_back();
                    model.pop_back();
                }
                break;
            }
            if (step % 50 == 0 || map.size() <= ValueMap::kLinearLimit + 1) {
                expect_same(map, model, "pool " + std::to_string(key_pool) + " step " + std::to_string(step));
            }
        }
        expect_same(map, model, "pool " + std::to_string(key_pool) + " end");
    }
}

// Copies and moves of indexed and unindexed maps stand on their own.
TEST(ValueMap, CopiesAreIndependentOfTheirSource) {
    for (const int members : {3, 50}) {
        ValueMap source;
        Model model;
        for (int i = 0; i < members; ++i) {
            source.insert_or_assign("k" + std::to_string(i), Value::number(i));
            model.emplace_back("k" + std::to_string(i), i);
        }
        ValueMap copy = source;
        copy.erase("k1");
        copy.insert_or_assign("k0", Value::number(-1));
        copy["baru"] = Value::number(7);
        expect_same(source, model, "source after the copy changed");

        ValueMap moved = std::move(copy);
        Model changed = model;
        changed.erase(changed.begin() + 1);
        changed[0].second = -1;
        changed.emplace_back("baru", 7);
        expect_same(moved, changed, "moved copy");
    }
}

TEST(ValueMap, LooksUpByViewAndByAHashWorkedOutBefore) {
    for (const int members : {2, 9, 100}) {
        ValueMap map;
        for (int i = 0; i < members; ++i) map.insert_or_assign("kunci" + std::to_string(i), Value::number(i));
        const std::string_view present = "kunci1";
        const std::string_view absent = "kunci";
        EXPECT_TRUE(map.contains(present, TextHash{}(present)));
        EXPECT_FALSE(map.contains(absent, TextHash{}(absent)));
        EXPECT_EQ(map.find(absent), map.end());
        EXPECT_EQ(map.at(present).as_number(), 1);
        EXPECT_THROW(map.at(absent), std::out_of_range);
        EXPECT_EQ(map.count("kunci1"), 1u);
    }
}

// A map that takes over prepared members behaves as one built by stores: it
// finds every member (through an index once it is large), keeps the order,
// and stores after them.
TEST(ValueMap, AdoptedMembersAreFoundAndStoredAfter) {
    for (const int members : {0, 5, 8, 9, 40}) {
        ValueMap::values_container_type prepared;
        for (int i = 0; i < members; ++i) prepared.emplace_back("kunci" + std::to_string(i), Value::number(i));
        ValueMap map = ValueMap::adopt_distinct(std::move(prepared));
        ASSERT_EQ(map.size(), static_cast<size_t>(members));
        for (int i = 0; i < members; ++i) {
            const std::string key = "kunci" + std::to_string(i);
            EXPECT_EQ(map.at(key).as_number(), i);
            EXPECT_TRUE(map.contains(key, TextHash{}(key)));
            EXPECT_EQ(map.nth(static_cast<size_t>(i))->first, key);
        }
        EXPECT_EQ(map.try_emplace("kunci0", Value::number(-1)).second, members == 0);
        map.insert_or_assign("baru", Value::number(-2));
        EXPECT_EQ(map.back().first, "baru");
        EXPECT_EQ(map.at("baru").as_number(), -2);
        EXPECT_EQ(map.at("kunci0").as_number(), members == 0 ? -1 : 0);
    }
}

}  // namespace
