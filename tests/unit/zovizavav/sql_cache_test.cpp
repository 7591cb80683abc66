// The cache commands' parsers, by the debug texts of their records.
#include <gtest/gtest.h>

#include "zovizavav/sql/lexer.hpp"
#include "zovizavav/sql/parser.hpp"

namespace tarvo::db {
namespace {

// Runs the lexer and then the parser on one text and returns either the statement's debug text or
// the failing stage's message prefixed with "error: ", so one string comparison covers both
// outcomes.
std::string cache_parsed(std::string_view sql) {
    auto t = sql_tokenize(sql);
    if (!t) return "error: " + t.error();
    // The parser state is built straight from the token list and sql_parse reads one statement
    // from it; in the LPUSH case below, the "; GET x" after the first statement does not appear in
    // the record.
    ParserState st{t.value()};
    auto s = sql_parse(st);
    if (!s) return "error: " + s.error();
    return sql_statement_debug_fmt(s.value());
}

// The table pins how cache arguments are read. Values are kept as text: a whole-valued float such
// as 3.0 prints as "3", and 99999999999999999999 is clamped to 9223372036854775807. A SET EX,
// INCRBY or LRANGE number that does not parse falls back to None, 1, or 0 and -1. EXPIRE and ZADD
// report the parse error instead.
TEST(SqlCacheCommands, RecordsOfEachCommand) {
    // Each case pairs a command text with the exact string cache_parsed must return for it.
    struct Case {
        const char* sql;
        const char* want;
    };
    const Case cases[] = {
        {"SET sesi:1 'abc' EX 60", R"(CacheSet { key: "sesi:1", value: "abc", ttl_secs: Some(60) })"},
        {"ATUR k v DETIK 10", R"(CacheSet { key: "k", value: "v", ttl_secs: Some(10) })"},
        {"SET k v EX abc", R"(CacheSet { key: "k", value: "v", ttl_secs: None })"},
        {"set_cache k 42", R"(CacheSet { key: "k", value: "42", ttl_secs: None })"},
        {"SET k 3.0", R"(CacheSet { key: "k", value: "3", ttl_secs: None })"},
        {"SET k 99999999999999999999", R"(CacheSet { key: "k", value: "9223372036854775807", ttl_secs: None })"},
        {"SET k 1.5", R"(CacheSet { key: "k", value: "1.5", ttl_secs: None })"},
        {"SET k -7", R"(CacheSet { key: "k", value: "-7", ttl_secs: None })"},
        {"SET k TRUE", R"(CacheSet { key: "k", value: "true", ttl_secs: None })"},
        {"SET k NILAI", R"(CacheSet { key: "k", value: "nilai", ttl_secs: None })"},
        {"SET k", "error: Argumen perintah cache tidak lengkap"},
        {"SET k -", "error: Argumen perintah cache tidak lengkap"},
        {"GET;", R"(CacheGet { key: "Semicolon" })"},
        {"hapus_cache k", R"(CacheDel { key: "k" })"},
        {"EXPIRE k 30", R"(CacheExpire { key: "k", ttl_secs: 30 })"},
        {"EXPIRE k -1", "error: Nilai TTL detik tidak valid: invalid digit found in string"},
        {"EXPIRE k ''", "error: Nilai TTL detik tidak valid: cannot parse integer from empty string"},
        {"EXPIRE k '18446744073709551616'",
         "error: Nilai TTL detik tidak valid: number too large to fit in target type"},
        {"INCR k", R"(CacheIncr { key: "k", by: 1 })"},
        {"INCRBY k 5", R"(CacheIncr { key: "k", by: 5 })"},
        {"INCRBY k -3", R"(CacheIncr { key: "k", by: -3 })"},
        {"INCRBY k x", R"(CacheIncr { key: "k", by: 1 })"},
        {"HSET h f v", R"(CacheHSet { key: "h", field: "f", value: "v" })"},
        {"AMBIL_HASH h f", R"(CacheHGet { key: "h", field: "f" })"},
        {"LRANGE k 0 -1", R"(CacheLRange { key: "k", start: 0, stop: -1 })"},
        {"LRANGE k a b", R"(CacheLRange { key: "k", start: 0, stop: -1 })"},
        {"ZRANGE k 0 10 WITHSCORES", R"(CacheZRange { key: "k", start: 0, stop: 10, with_scores: true })"},
        {"ZRANGE k 0 10 WITH SCORES", R"(CacheZRange { key: "k", start: 0, stop: 10, with_scores: true })"},
        {"RENTANG_ZSET k 0 10 DENGAN SKOR", R"(CacheZRange { key: "k", start: 0, stop: 10, with_scores: true })"},
        {"ZRANGE k 0 10", R"(CacheZRange { key: "k", start: 0, stop: 10, with_scores: false })"},
        {"ZADD z 1.5 anggota", R"(CacheZAdd { key: "z", score: 1.5, member: "anggota" })"},
        {"ZADD z tinggi anggota", "error: Skor ZADD tidak valid: invalid float literal"},
        {"SADD s a b c", R"(CacheSAdd { key: "s", members: ["a", "b", "c"] })"},
        {"SADD s", R"(CacheSAdd { key: "s", members: [] })"},
        {"LPUSH antre 1 2 3; GET x", R"(CacheLPush { key: "antre", values: ["1", "2", "3"] })"},
        {"PUBLISH kanal 'halo dunia'", R"(CachePublish { channel: "kanal", message: "halo dunia" })"},
        {"SIARKAN kanal halo", R"(CachePublish { channel: "kanal", message: "halo" })"},
    };
    // The SQL text goes into the failure message, so a mismatch names the case that broke.
    for (const Case& c : cases) EXPECT_EQ(cache_parsed(c.sql), c.want) << c.sql;
}

}  // namespace
}  // namespace tarvo::db
