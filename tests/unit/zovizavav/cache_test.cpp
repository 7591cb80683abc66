/*
 * Tests a shared in-memory key store holding plain texts, hashes, sets, lists and sorted sets,
 * each key with an optional expiry. cache_ttl reports -2 for a missing or expired key and -1 for a
 * key with no expiry. Writes of one kind are refused on a live key of another kind, but an expired
 * key is replaced as if it were absent. Copies of one engine share their data across threads,
 * while each cache_engine_new starts empty. cache_publish hands messages to subscriber queues
 * registered under a channel name in channels->map.
 */
#include <gtest/gtest.h>

#include <thread>

#include "zovizavav/cache/cache.hpp"

namespace tarvo::db {
namespace {

using Pairs = std::vector<std::pair<std::string, int64_t>>;
using Texts = std::vector<std::string>;

// A ttl of 0 makes the key expired at once: get misses and ttl reports -2, exactly as for a
// missing key.
TEST(CacheEngine, ExpiryRulesOfPlainValues) {
    CacheEngine c = cache_engine_new();
    c.cache_set("k", "v", 0);
    EXPECT_EQ(c.cache_get("k"), std::nullopt);
    EXPECT_EQ(c.cache_ttl("k"), -2);

    // A ttl near 2^64 wraps into the past.
    c.cache_set("wrap", "v", UINT64_MAX);
    EXPECT_EQ(c.cache_get("wrap"), std::nullopt);

    EXPECT_FALSE(c.cache_expire("missing", 10));
    EXPECT_EQ(c.cache_ttl("missing"), -2);
    // std::nullopt means no expiry, reported as -1.
    c.cache_set("p", "v", std::nullopt);
    EXPECT_EQ(c.cache_ttl("p"), -1);
    // expire returns true for an existing key; a ttl of 0 then hides it at once.
    EXPECT_TRUE(c.cache_expire("p", 0));
    EXPECT_EQ(c.cache_get("p"), std::nullopt);

    c.cache_set("t", "v", 100);
    int64_t left = c.cache_ttl("t");
    // Either value is accepted because a second boundary may pass between the set and the ttl
    // read.
    EXPECT_TRUE(left == 100 || left == 99) << left;
    // A second SET without a ttl clears the earlier expiry.
    c.cache_set("t", "w", std::nullopt);
    EXPECT_EQ(c.cache_ttl("t"), -1);

    // DEL does not look at expiry: an unmet expired entry counts.
    c.cache_set("gone", "v", 0);
    EXPECT_TRUE(c.cache_del("gone"));
    EXPECT_FALSE(c.cache_del("gone"));

    // SET replaces a collection.
    c.cache_rpush("l", "a");
    // GET on a list key returns nullopt rather than an error.
    EXPECT_EQ(c.cache_get("l"), std::nullopt);
    EXPECT_EQ(c.cache_lrange("l", 0, -1), Texts{"a"});
    c.cache_set("l", "text", std::nullopt);
    EXPECT_EQ(c.cache_get("l"), "text");
}

// A missing key counts as 0, so adding -1 gives -1, and the new key has no expiry.
TEST(CacheEngine, IncrReadsTextsAndWraps) {
    CacheEngine c = cache_engine_new();
    EXPECT_EQ(c.cache_incr("n", -1).value(), -1);
    EXPECT_EQ(c.cache_ttl("n"), -1);

    c.cache_set("t", "41", 1000);
    EXPECT_EQ(c.cache_incr("t", 1).value(), 42);
    // INCR keeps the existing expiry; a fresh one would be -1.
    EXPECT_GT(c.cache_ttl("t"), 990);
    EXPECT_EQ(c.cache_get("t"), "42");

    // A leading plus, leading zeros and the exact text of INT64_MIN all parse.
    c.cache_set("plus", "+7", std::nullopt);
    EXPECT_EQ(c.cache_incr("plus", 1).value(), 8);
    c.cache_set("zeros", "-007", std::nullopt);
    EXPECT_EQ(c.cache_incr("zeros", 0).value(), -7);
    c.cache_set("min", "-9223372036854775808", std::nullopt);
    EXPECT_EQ(c.cache_incr("min", 0).value(), INT64_MIN);

    // Refused texts: empty, a bare sign, any space, a decimal point, an exponent and one past
    // INT64_MAX. The stored text is left unchanged each time.
    for (const char* bad : {"", "+", "-", "1 2", " 1", "5.0", "1e3", "9223372036854775808", "abc"}) {
        c.cache_set("bad", bad, std::nullopt);
        auto r = c.cache_incr("bad", 1);
        ASSERT_TRUE(r.is_err()) << bad;
        EXPECT_EQ(r.error(), "Nilai bukan integer");
        EXPECT_EQ(c.cache_get("bad"), bad);
    }

    c.cache_incr("max", INT64_MAX).value();
    // Adding past INT64_MAX wraps around: INT64_MAX + 1 gives INT64_MIN.
    EXPECT_EQ(c.cache_incr("max", 1).value(), INT64_MIN);

    c.cache_hset("h", "f", "v");
    // A hash gets its own error message, and its field survives.
    auto r = c.cache_incr("h", 1);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error(), "Tipe nilai tidak dapat di-increment");
    EXPECT_EQ(c.cache_hget("h", "f"), "v");
    // Once the hash has expired, INCR treats the key as new: 5, with no expiry.
    c.cache_expire("h", 0);
    EXPECT_EQ(c.cache_incr("h", 5).value(), 5);
    EXPECT_EQ(c.cache_ttl("h"), -1);
}

TEST(CacheEngine, HashesAndSets) {
    CacheEngine c = cache_engine_new();
    // True means a new field; overwriting returns false but still stores "2".
    EXPECT_TRUE(c.cache_hset("h", "f", "1"));
    EXPECT_FALSE(c.cache_hset("h", "f", "2"));
    EXPECT_EQ(c.cache_hget("h", "f"), "2");
    EXPECT_EQ(c.cache_hget("h", "nope"), std::nullopt);
    EXPECT_EQ(c.cache_hgetall("h").size(), 1u);
    EXPECT_TRUE(c.cache_hgetall("missing").empty());

    c.cache_set("t", "text", std::nullopt);
    // Each collection write on a text key fails, with false or a length of 0, and the text stays.
    EXPECT_FALSE(c.cache_hset("t", "f", "v"));
    EXPECT_FALSE(c.cache_sadd("t", "m"));
    EXPECT_EQ(c.cache_lpush("t", "x"), 0u);
    EXPECT_FALSE(c.cache_zadd("t", 1, "m"));
    EXPECT_EQ(c.cache_get("t"), "text");

    EXPECT_TRUE(c.cache_sadd("s", "a"));
    EXPECT_FALSE(c.cache_sadd("s", "a"));
    EXPECT_TRUE(c.cache_srem("s", "a"));
    EXPECT_FALSE(c.cache_srem("s", "a"));
    EXPECT_TRUE(c.cache_smembers("s").empty());
    EXPECT_EQ(c.cache_ttl("s"), -1);  // an emptied set stays

    // SREM leaves an expired set in place: DEL still finds it.
    c.cache_sadd("old", "a");
    c.cache_expire("old", 0);
    // An expired set counts as absent for SREM, yet its entry remains.
    EXPECT_FALSE(c.cache_srem("old", "a"));
    EXPECT_TRUE(c.cache_del("old"));
}

TEST(CacheEngine, ListsPushPopAndRange) {
    CacheEngine c = cache_engine_new();
    // Each push prepends and returns the new length, so three pushes read back c, b, a.
    EXPECT_EQ(c.cache_lpush("l", "a"), 1u);
    EXPECT_EQ(c.cache_lpush("l", "b"), 2u);
    EXPECT_EQ(c.cache_lpush("l", "c"), 3u);
    EXPECT_EQ(c.cache_lrange("l", 0, -1), (Texts{"c", "b", "a"}));

    CacheEngine r = cache_engine_new();
    for (const char* v : {"a", "b", "c"}) r.cache_rpush("l", v);
    struct Case {
        int64_t start, stop;
        Texts want;
    };
    // Bounds are inclusive and negatives count from the end (-2 is the second to last). A stop
    // past the end clamps to the end, and a start past the end yields nothing. Both -100 bounds
    // clamp to 0, so {0, -100} keeps only "a". A start above the stop is empty.
    const Case cases[] = {
        {0, -1, {"a", "b", "c"}}, {-2, -1, {"b", "c"}}, {1, 10, {"b", "c"}}, {3, 5, {}},
        {-100, 0, {"a"}},         {0, -100, {"a"}},     {2, 1, {}},
    };
    for (const Case& k : cases) EXPECT_EQ(r.cache_lrange("l", k.start, k.stop), k.want) << k.start << " " << k.stop;

    EXPECT_EQ(r.cache_lpop("l"), "a");
    EXPECT_EQ(r.cache_rpop("l"), "c");
    EXPECT_EQ(r.cache_lpop("l"), "b");
    EXPECT_EQ(r.cache_lpop("l"), std::nullopt);
    // Popping every item leaves an empty list behind: ttl still reports -1 and a later push counts
    // from 1.
    EXPECT_TRUE(r.cache_lrange("l", 0, -1).empty());
    EXPECT_EQ(r.cache_ttl("l"), -1);
    EXPECT_EQ(r.cache_get("l"), std::nullopt);
    EXPECT_EQ(r.cache_lpush("l", "x"), 1u);

    // A creating operation resets an expired key of another kind.
    r.cache_set("e", "text", 0);
    // The push succeeds and returns 1 because the expired text key is replaced, dropping its
    // expiry.
    EXPECT_EQ(r.cache_rpush("e", "x"), 1u);
    EXPECT_EQ(r.cache_ttl("e"), -1);
}

TEST(CacheEngine, SortedSetsOrderByScoreThenInsertion) {
    CacheEngine c = cache_engine_new();
    // zadd returns true for a new member and score pair. A member added again at a new score (x at
    // 3) keeps its entry at 5 as well, while repeating x at 5 returns false. Equal scores keep
    // insertion order, so x precedes z at 5.
    EXPECT_TRUE(c.cache_zadd("z", 5, "x"));
    EXPECT_TRUE(c.cache_zadd("z", 1, "y"));
    EXPECT_TRUE(c.cache_zadd("z", 5, "z"));
    EXPECT_FALSE(c.cache_zadd("z", 5, "x"));
    EXPECT_TRUE(c.cache_zadd("z", 3, "x"));
    EXPECT_EQ(c.cache_zrange("z", 0, 100), (Pairs{{"y", 1}, {"x", 3}, {"x", 5}, {"z", 5}}));
    // A stop below the start still returns the entry at the start index.
    EXPECT_EQ(c.cache_zrange("z", 2, 1), (Pairs{{"x", 5}}));
    EXPECT_TRUE(c.cache_zrange("z", 10, 20).empty());
    // A stop near 2^64 is clamped to the end, so indices 1 and up give the last three entries.
    EXPECT_EQ(c.cache_zrange("z", 1, UINT64_MAX).size(), 3u);
    EXPECT_EQ(c.cache_zrange("z", 0, UINT64_MAX - 1).size(), 4u);
    c.cache_zadd("z", -5, "neg");
    EXPECT_EQ(c.cache_zrange("z", 0, 0), (Pairs{{"neg", -5}}));
    EXPECT_TRUE(c.cache_zrange("missing", 0, 10).empty());
}

TEST(CacheEngine, PublishDeliversToRegisteredQueues) {
    CacheEngine c = cache_engine_new();
    // With no queue registered, nothing is delivered and the count is 0.
    EXPECT_EQ(c.cache_publish("kanal", "halo"), 0u);
    auto sub = std::make_shared<CacheSubscriber>();
    // Subscribing here is only adding a shared subscriber to the channel's list.
    c.channels->map["kanal"].push_back(sub);
    EXPECT_EQ(c.cache_publish("kanal", "satu"), 1u);
    EXPECT_EQ(c.cache_publish("kanal", "dua"), 1u);
    // Each publish returns the number of queues reached and appends to them in send order.
    EXPECT_EQ(sub->queue->messages, (std::deque<std::string>{"satu", "dua"}));
}

TEST(CacheEngine, CopiesShareDataAcrossThreads) {
    CacheEngine c = cache_engine_new();
    CacheEngine copy = c;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy] {
            for (int i = 0; i < 1000; ++i) copy.cache_incr("hits", 1).value();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(c.cache_get("hits"), "4000");
    // A new engine does not see data from the shared one.
    EXPECT_TRUE(cache_engine_new().cache_get("hits") == std::nullopt);
}

}  // namespace
}  // namespace tarvo::db
