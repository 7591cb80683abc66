// Statements of the database's side stores: the columnar tables and the
// key-value cache commands.  Each record lists its fields for the debug
// text through `each_field`, in declared order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

// One aggregate of a columnar query: a function name, a column and an optional alias. It has no
// each_field of its own and is listed only inside ColumnarAggregation's aggregates.
struct ColumnarAggregateItem {
    std::string function;
    std::string column;
    std::optional<std::string> alias;
};

struct InsertColumnar {
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::vector<DbValue>> rows;
    // Comma expressions evaluate left to right, including overloaded ones since C++17, so f sees
    // the fields in their declared order.
    template <class F> void each_field(F f) const { f("table", table), f("columns", columns), f("rows", rows); }
};
struct ColumnarAggregation {
    std::string table;
    std::vector<ColumnarAggregateItem> aggregates;
    std::vector<std::string> group_by;
    // At most one filter condition, held as a tuple of two texts and a value.
    std::optional<std::tuple<std::string, std::string, DbValue>> where_col;
    // A single sort key made of a text and a flag, not the OrderByClause with secondary keys that
    // Select uses.
    std::optional<std::pair<std::string, bool>> order_by;
    std::optional<uint64_t> limit;
    template <class F> void each_field(F f) const {
        f("table", table), f("aggregates", aggregates), f("group_by", group_by), f("where_col", where_col),
            f("order_by", order_by), f("limit", limit);
    }
};

// The cache commands (SET, GET, ... PUBLISH).
struct CacheSet {
    std::string key, value;
    std::optional<uint64_t> ttl_secs;
    template <class F> void each_field(F f) const { f("key", key), f("value", value), f("ttl_secs", ttl_secs); }
};
// GET, DEL, TTL, HGETALL, LPOP, RPOP, SMEMBERS: a key alone.
template <int Kind>
struct CacheKeyCommand {
    // Kind only makes each alias below a distinct type, so every command is its own alternative of
    // StatementVariant and std::get or std::holds_alternative can tell them apart.
    std::string key;
    template <class F> void each_field(F f) const { f("key", key); }
};
using CacheGet = CacheKeyCommand<0>;
using CacheDel = CacheKeyCommand<1>;
using CacheTtl = CacheKeyCommand<2>;
using CacheHGetAll = CacheKeyCommand<3>;
using CacheLPop = CacheKeyCommand<4>;
using CacheRPop = CacheKeyCommand<5>;
using CacheSMembers = CacheKeyCommand<6>;
struct CacheExpire {
    std::string key;
    uint64_t ttl_secs = 0;
    template <class F> void each_field(F f) const { f("key", key), f("ttl_secs", ttl_secs); }
};
struct CacheIncr {
    std::string key;
    // The step, 1 unless set.
    int64_t by = 1;
    template <class F> void each_field(F f) const { f("key", key), f("by", by); }
};
struct CacheHSet {
    std::string key, field, value;
    template <class F> void each_field(F f) const { f("key", key), f("field", field), f("value", value); }
};
struct CacheHGet {
    std::string key, field;
    template <class F> void each_field(F f) const { f("key", key), f("field", field); }
};
// LPUSH, RPUSH.
template <int Kind>
struct CachePushCommand {
    // Kind separates LPUSH from RPUSH as distinct types, as with CacheKeyCommand. The values keep
    // their listed order.
    std::string key;
    std::vector<std::string> values;
    template <class F> void each_field(F f) const { f("key", key), f("values", values); }
};
using CacheLPush = CachePushCommand<0>;
using CacheRPush = CachePushCommand<1>;
// SADD, SREM.
template <int Kind>
struct CacheMemberCommand {
    // Kind separates SADD from SREM as distinct types.
    std::string key;
    std::vector<std::string> members;
    template <class F> void each_field(F f) const { f("key", key), f("members", members); }
};
using CacheSAdd = CacheMemberCommand<0>;
using CacheSRem = CacheMemberCommand<1>;
struct CacheLRange {
    std::string key;
    // The bounds are signed, so a stop below zero, such as the default -1, can be stored.
    int64_t start = 0, stop = -1;
    template <class F> void each_field(F f) const { f("key", key), f("start", start), f("stop", stop); }
};
struct CacheZAdd {
    std::string key;
    double score = 0;
    std::string member;
    template <class F> void each_field(F f) const { f("key", key), f("score", score), f("member", member); }
};
struct CacheZRange {
    std::string key;
    // The bounds are signed as in CacheLRange, with the same defaults of 0 and -1. with_scores is
    // off unless set.
    int64_t start = 0, stop = -1;
    bool with_scores = false;
    template <class F> void each_field(F f) const {
        f("key", key), f("start", start), f("stop", stop), f("with_scores", with_scores);
    }
};
struct CachePublish {
    std::string channel, message;
    template <class F> void each_field(F f) const { f("channel", channel), f("message", message); }
};

}  // namespace tarvo::db
