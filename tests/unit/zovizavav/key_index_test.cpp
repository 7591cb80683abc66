// Key indexes: every location of a key comes back in insertion order, keys
// of both kinds stay apart, and growth, deferred filling and replacement of
// the entries lose nothing.  Checked against a plain ordered map.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "zovizavav/storage/btree.hpp"

namespace tarvo::db {
namespace {

using Positions = std::vector<uint32_t>;

Positions positions(const BTreeIndex& index, const IndexKey& key, uint64_t generation = 0) {
    auto found = index.get(key, generation);
    EXPECT_TRUE(found.has_value());
    Positions out;
    if (found)
        for (const RowLocation& loc : *found) out.push_back(loc.row_position);
    return out;
}

IndexKey text_key(std::string s) { return IndexKey{std::move(s)}; }

// A key of every kind: integers near and far apart, texts short and long
// (past the string's own buffer), a text that spells an integer.
IndexKey key_number(uint32_t n) {
    switch (n % 4) {
        case 0: return IndexKey{static_cast<int64_t>(n / 4)};
        case 1: return IndexKey{-static_cast<int64_t>(n) * 1000003};
        case 2: return text_key(std::to_string(n / 4));
        default: return text_key("kunci yang cukup panjang nomor " + std::to_string(n));
    }
}

TEST(KeyIndex, LookupsMatchAMapThroughGrowthAndRepeatedKeys) {
    BTreeIndex index("k");
    std::map<std::variant<int64_t, std::string>, Positions> model;
    uint32_t position = 0;
    // 8,000 rows, enough keys to spread the slots over several blocks;
    // every seventh row repeats an older key, as a later version of a row
    // or a non-unique column does.
    for (uint32_t n = 0; n < 8000; ++n) {
        IndexKey k = key_number(n % 7 == 6 ? n / 3 : n);
        model[k.k].push_back(position);
        index.insert(k, 1, position++);
    }
    for (const auto& [k, expected] : model) EXPECT_EQ(positions(index, IndexKey{k}), expected);
    EXPECT_EQ(positions(index, IndexKey{int64_t{7'000'000}}), Positions{});
    EXPECT_EQ(positions(index, text_key("")), Positions{});
    EXPECT_EQ(positions(index, text_key("kunci yang cukup panjang nomor 6")), Positions{});
}

// Locations of a few keys interleaved, enough of them that every key's chain
// runs through several of the blocks the later locations are kept in.
TEST(KeyIndex, InterleavedLocationsComeBackInOrderAcrossBlocks) {
    BTreeIndex index("k");
    std::vector<IndexKey> keys{IndexKey{int64_t{0}}, text_key("0"), text_key("kunci yang cukup panjang sekali")};
    std::vector<Positions> expected(keys.size());
    for (uint32_t position = 0; position < 5000; ++position) {
        size_t which = position % 7 % keys.size();
        expected[which].push_back(position);
        index.insert(keys[which], 2, position);
    }
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(positions(index, keys[i]), expected[i]);
}

TEST(KeyIndex, AnIntegerAndItsTextAreDifferentKeys) {
    BTreeIndex index("k");
    index.insert(IndexKey{int64_t{5}}, 1, 0);
    index.insert(text_key("5"), 1, 1);
    index.insert(IndexKey{int64_t{5}}, 1, 2);
    EXPECT_EQ(positions(index, IndexKey{int64_t{5}}), (Positions{0, 2}));
    EXPECT_EQ(positions(index, text_key("5")), (Positions{1}));
}

TEST(KeyIndex, DeferredFillComesFirstAndReplacedEntriesBelongToTheirGeneration) {
    BTreeIndex index("k");
    index.defer_fill([](const auto& add) {
        add(IndexKey{int64_t{1}}, 1, 0);
        add(text_key("a"), 1, 1);
        add(IndexKey{int64_t{1}}, 1, 2);
    });
    index.insert(IndexKey{int64_t{1}}, 1, 3);
    EXPECT_EQ(positions(index, IndexKey{int64_t{1}}), (Positions{0, 2, 3}));
    EXPECT_EQ(positions(index, text_key("a")), (Positions{1}));

    BTreeIndex fresh("k");
    fresh.insert(IndexKey{int64_t{1}}, 1, 0);
    index.take_entries(fresh, 4);
    EXPECT_FALSE(index.get(IndexKey{int64_t{1}}, 0).has_value());
    EXPECT_EQ(positions(index, IndexKey{int64_t{1}}, 4), (Positions{0}));
    EXPECT_EQ(positions(index, text_key("a"), 4), Positions{});
}

}  // namespace
}  // namespace tarvo::db
