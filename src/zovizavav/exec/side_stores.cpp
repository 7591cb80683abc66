// The statements of the side stores: the cache commands, whose replies
// imitate a cache server's ("OK", "(nil)", "(integer) n"), and the columnar
// tables.  Neither touches the row tables, the page file, the WAL or the
// change hub, and the transaction plays no part.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "zovizavav/exec/executor.hpp"

namespace tarvo::db {

namespace {

// The number is sent back as message text after "(integer) ", not as a row result, so a caller
// sees a message reply rather than a one-cell table.
QueryResult integer_reply(int64_t n) { return QueryResult::message(fmt::format("(integer) {}", n)); }

// The count is read before the rows are moved into the result, because a moved-from vector's size
// cannot be relied on.
QueryResult rows_reply(std::vector<std::string> columns, std::vector<std::vector<DbValue>> rows) {
    QueryResult r;
    r.kind = QueryResult::Kind::Rows;
    r.columns = std::move(columns);
    r.count = rows.size();
    r.rows = std::move(rows);
    return r;
}

// A missing value becomes the message "(nil)", not an empty row set, so the reply's kind tells a
// miss apart from a hit; a hit is one row with one text column named by column.
QueryResult value_or_nil(const char* column, std::optional<std::string> v) {
    if (!v) return QueryResult::message("(nil)");
    return rows_reply({column}, {{DbValue::text(std::move(*v))}});
}

// Each string becomes its own one-column row, in the order the engine returned them; an empty
// vector still gives a Rows reply with count 0.
QueryResult texts_reply(const char* column, std::vector<std::string> texts) {
    std::vector<std::vector<DbValue>> rows;
    rows.reserve(texts.size());
    for (std::string& t : texts) rows.push_back({DbValue::text(std::move(t))});
    return rows_reply({column}, std::move(rows));
}

// One engine call per value in statement order; the sum of what they report.
template <typename Op>
int64_t each_value(const std::vector<std::string>& values, Op op) {
    // Counts the calls whose result is true: for three values reported true, false, true the sum
    // is 2.
    int64_t n = 0;
    for (const std::string& v : values) n += op(v) ? 1 : 0;
    return n;
}

// None when the statement is no cache command.
std::optional<QueryResult> exec_cache(const CacheEngine& c, const SqlStatement& stmt) {
    // Each branch is picked at compile time for the variant's type; the final branch returns
    // nullopt so that a statement which is no cache command is passed back to the caller
    // unanswered.
    return std::visit(
        [&](const auto& s) -> std::optional<QueryResult> {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, CacheSet>) {
                // The reply is "OK" whatever cache_set did, since its return value is not read.
                c.cache_set(s.key, s.value, s.ttl_secs);
                return QueryResult::message("OK");
            } else if constexpr (std::is_same_v<T, CacheGet>) {
                return value_or_nil("value", c.cache_get(s.key));
            } else if constexpr (std::is_same_v<T, CacheDel>) {
                return integer_reply(c.cache_del(s.key));
            } else if constexpr (std::is_same_v<T, CacheExpire>) {
                return integer_reply(c.cache_expire(s.key, s.ttl_secs));
            } else if constexpr (std::is_same_v<T, CacheTtl>) {
                return integer_reply(c.cache_ttl(s.key));
            } else if constexpr (std::is_same_v<T, CacheIncr>) {
                // INCR is the only command here whose engine call can fail; the engine's error
                // text becomes the statement's error.
                auto r = c.cache_incr(s.key, s.by);
                if (r.is_err()) return QueryResult::error(r.release_error());
                return integer_reply(r.value());
            } else if constexpr (std::is_same_v<T, CacheHSet>) {
                return integer_reply(c.cache_hset(s.key, s.field, s.value));
            } else if constexpr (std::is_same_v<T, CacheHGet>) {
                return value_or_nil("field_value", c.cache_hget(s.key, s.field));
            } else if constexpr (std::is_same_v<T, CacheHGetAll>) {
                // One row per field and value pair, both as text; a missing or empty hash gives
                // zero rows.
                std::vector<std::vector<DbValue>> rows;
                for (auto& [field, value] : c.cache_hgetall(s.key))
                    rows.push_back({DbValue::text(field), DbValue::text(value)});
                return rows_reply({"field", "value"}, std::move(rows));
            } else if constexpr (std::is_same_v<T, CacheLPush> || std::is_same_v<T, CacheRPush>) {
                // Values are pushed one at a time in statement order, and the reply is the length
                // the last push reported; with no values it stays 0.
                uint64_t len = 0;
                for (const std::string& v : s.values)
                    len = std::is_same_v<T, CacheLPush> ? c.cache_lpush(s.key, v) : c.cache_rpush(s.key, v);
                return integer_reply(static_cast<int64_t>(len));
            } else if constexpr (std::is_same_v<T, CacheLPop>) {
                return value_or_nil("value", c.cache_lpop(s.key));
            } else if constexpr (std::is_same_v<T, CacheRPop>) {
                return value_or_nil("value", c.cache_rpop(s.key));
            } else if constexpr (std::is_same_v<T, CacheLRange>) {
                return texts_reply("element", c.cache_lrange(s.key, s.start, s.stop));
            } else if constexpr (std::is_same_v<T, CacheSAdd>) {
                // SADD and SREM reply with how many members the engine reported true for, through
                // each_value.
                return integer_reply(each_value(s.members, [&](const std::string& m) { return c.cache_sadd(s.key, m); }));
            } else if constexpr (std::is_same_v<T, CacheSRem>) {
                return integer_reply(each_value(s.members, [&](const std::string& m) { return c.cache_srem(s.key, m); }));
            } else if constexpr (std::is_same_v<T, CacheSMembers>) {
                return texts_reply("member", c.cache_smembers(s.key));
            } else if constexpr (std::is_same_v<T, CacheZAdd>) {
                // The score goes through saturate_to_i64 before it reaches the engine.
                return integer_reply(c.cache_zadd(s.key, saturate_to_i64(s.score), s.member));
            } else if constexpr (std::is_same_v<T, CacheZRange>) {
                // Any start below 1 becomes 0: start -3 gives 0, start 2 stays 2.
                const uint64_t start = s.start < 1 ? 0 : static_cast<uint64_t>(s.start);
                // Any negative stop becomes the largest uint64, so the range has no upper bound:
                // stop -1 and stop -5 both read to the end.
                const uint64_t stop = s.stop < 0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(s.stop);
                std::vector<std::vector<DbValue>> rows;
                for (auto& [member, score] : c.cache_zrange(s.key, start, stop)) {
                    // With scores, each row carries the member as text and the score as an
                    // integer; members are moved out of the returned pairs.
                    if (s.with_scores) rows.push_back({DbValue::text(std::move(member)), DbValue::integer(score)});
                    else rows.push_back({DbValue::text(std::move(member))});
                }
                // The column list is chosen by the same flag as the row width above, so names and
                // values line up.
                if (s.with_scores) return rows_reply({"member", "score"}, std::move(rows));
                return rows_reply({"member"}, std::move(rows));
            } else if constexpr (std::is_same_v<T, CachePublish>) {
                // The engine's count is cast to int64 for the "(integer)" reply.
                return integer_reply(static_cast<int64_t>(c.cache_publish(s.channel, s.message)));
            } else {
                return std::nullopt;
            }
        },
        stmt.v);
}

// The existence check comes first: with IF NOT EXISTS a duplicate is a message and nothing
// changes, otherwise it is an error. An error from the create call itself is still reported below.
QueryResult exec_create_columnar(const ColumnarStore& store, const CreateColumnarTable& s) {
    if (columnar_table_exists(store, s.name)) {
        if (s.if_not_exists)
            return QueryResult::message(
                fmt::format("Tabel kolumnar '{}' sudah ada, pembuatan dilewati (IF NOT EXISTS)", s.name));
        return QueryResult::error(fmt::format("Tabel kolumnar '{}' sudah ada!", s.name));
    }
    // Maps each column name to its type's affinity stored as a byte; insert_or_assign means a
    // column named twice keeps its later type.
    std::unordered_map<std::string, uint8_t> classes;
    for (const auto& [name, type] : s.columns)
        classes.insert_or_assign(name, static_cast<uint8_t>(sql_type_affinity(type)));
    auto r = columnar_create_table(store, s.name, std::move(classes), s.order_by);
    if (r.is_err()) return QueryResult::error(r.release_error());
    // The reply reports the engine name as written and the chunk size kColumnChunkRows.
    return QueryResult::message(
        fmt::format("Tabel Kolumnar '{}' berhasil dibuat dengan mesin '{}' (penyimpanan kolom di memori, blok {} baris)",
                    s.name, s.engine, kColumnChunkRows));
}

}  // namespace

// Columnar statements are matched first; everything else goes to exec_cache, so the result is
// nullopt for any statement that belongs to neither side store.
std::optional<QueryResult> exec_side_store_statement(QueryEngine& engine, const SqlStatement& stmt) {
    if (const auto* s = std::get_if<CreateColumnarTable>(&stmt.v)) return exec_create_columnar(engine.columnar, *s);
    if (const auto* s = std::get_if<InsertColumnar>(&stmt.v)) {
        // On success the value is the number of rows inserted, shown in the message.
        auto r = exec_columnar_insert(engine.columnar, s->table, s->columns, s->rows);
        if (r.is_err()) return QueryResult::error(r.release_error());
        return QueryResult::message(
            fmt::format("{} baris berhasil disisipkan ke tabel kolumnar '{}'", r.value(), s->table));
    }
    if (const auto* s = std::get_if<ColumnarAggregation>(&stmt.v)) {
        auto r = exec_columnar_aggregation(engine.columnar, *s);
        if (r.is_err()) return QueryResult::error(r.release_error());
        // The aggregation's labels become the column names of the row reply.
        ColumnarAggregateResult out = r.release_value();
        return rows_reply(std::move(out.labels), std::move(out.rows));
    }
    return exec_cache(engine.cache, stmt);
}

}  // namespace tarvo::db
