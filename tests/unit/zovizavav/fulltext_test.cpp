/*
 * Checks that each opened database file gets its own full-text object. Both objects start with the
 * same set of 127 root words, no indexed numbers, texts or text sets, and the parameters k1 = 1.2
 * and b = 0.75.
 */
#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "zovizavav/database.hpp"

namespace tarvo::db {
namespace {

class FullTextTest : public testing::TempDirTest {};

TEST_F(FullTextTest, EveryOpenedHandleCarriesItsOwnEqualRootWordState) {
    auto a = db_open(path("a.tvdb")).release_value();
    auto b = db_open(path("b.tvdb")).release_value();
    ASSERT_TRUE(a->fulltext && b->fulltext);
    // Unequal pointers show the two handles do not share one full-text object. Only the contents
    // of the root-word sets are compared for equality.
    EXPECT_NE(a->fulltext, b->fulltext);
    const FullTextIndex& f = a->fulltext->index;
    EXPECT_EQ(f.root_words.size(), 127u);
    EXPECT_TRUE(f.root_words.count("olahrag"));
    EXPECT_FALSE(f.root_words.count("olahraga"));
    EXPECT_TRUE(f.root_words.count("tanding") && f.root_words.count("siar") && f.root_words.count("kamera"));
    EXPECT_TRUE(f.nested_numbers.empty() && f.numbers.empty() && f.texts.empty() && f.text_sets.empty());
    EXPECT_EQ(f.k1, 1.2);
    EXPECT_EQ(f.b, 0.75);
    EXPECT_EQ(b->fulltext->index.root_words, f.root_words);
}

}  // namespace
}  // namespace tarvo::db
