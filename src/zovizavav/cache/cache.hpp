// The key-value cache of an open database: typed values under text keys, an
// expiry per key, counters, hashes, lists, sets, sorted sets and publish on
// named channels.  One engine per database, shared by the SQL cache
// statements and the RESP server; memory only, nothing survives the close.
//
// Every key operation reads the clock once, then holds the key map's lock
// exclusively for its whole work (reads too: meeting an expired key may
// remove it), so each is atomic.  Publish takes the channel registry shared
// and then each subscriber's queue mutex; no operation holds the key map's
// lock together with either.  Results are copies, never views into the map.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace tarvo::db {

// Lets the maps find a key from a borrowed view without copying it.
struct CacheKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using CacheHash = std::unordered_map<std::string, std::string, CacheKeyHash, std::equal_to<>>;
using CacheList = std::deque<std::string>;
using CacheMemberSet = std::unordered_set<std::string, CacheKeyHash, std::equal_to<>>;
// Score (ascending, signed) to its members in insertion order; a list is
// never empty, and one member may sit under several scores.
using CacheSortedSet = std::map<int64_t, std::vector<std::string>>;

// The six kinds, in this order: Text, Integer, Hash, List, Set, SortedSet.
using CacheValue = std::variant<std::string, int64_t, CacheHash, CacheList, CacheMemberSet, CacheSortedSet>;

struct CacheEntry {
    CacheValue value;
    std::optional<uint64_t> expires_at;  // Unix seconds; expired once now >= expires_at
};

struct CacheSubscriber {
    struct Queue {
        std::mutex lock;
        std::deque<std::string> messages;
    };
    std::shared_ptr<Queue> queue = std::make_shared<Queue>();
};

// Appends the message at the back of the subscriber's queue.
void cache_subscriber_deliver(const CacheSubscriber& subscriber, std::string message);

struct CacheEntries {
    std::shared_mutex lock;
    std::unordered_map<std::string, CacheEntry, CacheKeyHash, std::equal_to<>> map;
};
struct CacheChannels {
    std::shared_mutex lock;
    std::unordered_map<std::string, std::vector<std::shared_ptr<CacheSubscriber>>, CacheKeyHash, std::equal_to<>>
        map;
};

// The wall clock in whole Unix seconds; 0 before the epoch.
uint64_t cache_now_secs();

// Copies share the data: every copy of an engine sees the same keys.
class CacheEngine {
public:
    std::shared_ptr<CacheEntries> entries;
    std::shared_ptr<CacheChannels> channels;

    // Plain values.  A ttl or seconds count adds to now with unsigned
    // wrap-around (a huge one lands in the past: expired at once).
    void cache_set(std::string_view key, std::string_view value, std::optional<uint64_t> ttl) const;
    std::optional<std::string> cache_get(std::string_view key) const;  // Integer as its decimal text
    bool cache_del(std::string_view key) const;                          // no expiry test
    bool cache_expire(std::string_view key, uint64_t seconds) const;
    int64_t cache_ttl(std::string_view key) const;  // seconds left, -1 no expiry, -2 missing
    // The new value (wrapping on overflow), or "Nilai bukan integer" /
    // "Tipe nilai tidak dapat di-increment" with nothing changed.
    Result<int64_t, std::string> cache_incr(std::string_view key, int64_t delta) const;

    // Collections.  A key of another kind gets the neutral answer (false,
    // 0, none or empty) and stays unchanged.
    bool cache_hset(std::string_view key, std::string_view field, std::string_view value) const;
    std::optional<std::string> cache_hget(std::string_view key, std::string_view field) const;
    CacheHash cache_hgetall(std::string_view key) const;
    uint64_t cache_lpush(std::string_view key, std::string_view value) const;
    uint64_t cache_rpush(std::string_view key, std::string_view value) const;
    std::optional<std::string> cache_lpop(std::string_view key) const;
    std::optional<std::string> cache_rpop(std::string_view key) const;
    // Negative indexes count from the end; inclusive bounds.
    std::vector<std::string> cache_lrange(std::string_view key, int64_t start, int64_t stop) const;
    bool cache_sadd(std::string_view key, std::string_view member) const;
    std::vector<std::string> cache_smembers(std::string_view key) const;
    bool cache_srem(std::string_view key, std::string_view member) const;
    bool cache_zadd(std::string_view key, int64_t score, std::string_view member) const;
    // Skips `start` pairs and takes stop - start + 1 (one when stop < start;
    // UINT64_MAX as stop means to the end), in ascending score order.
    std::vector<std::pair<std::string, int64_t>> cache_zrange(std::string_view key, uint64_t start,
                                                               uint64_t stop) const;
    // The number of subscribers of the channel, each handed a copy.
    uint64_t cache_publish(std::string_view channel, std::string_view message) const;

private:
    uint64_t push_end(std::string_view key, std::string_view value, bool front) const;
    std::optional<std::string> pop_end(std::string_view key, bool front) const;
};

CacheEngine cache_engine_new();

}  // namespace tarvo::db
