// The cache commands: a command word and plain arguments, each taken from
// one token whatever it is (never an expression).  Numbers that do not read
// fall back to defaults, except EXPIRE's seconds and ZADD's score.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "zovizavav/cache/numbers.hpp"
#include "zovizavav/sql/parser_internal.hpp"

namespace tarvo::db {

namespace parse {

namespace {

// A NumberLit's text: a whole number as integer digits (clamped to 64 bits),
// any other in its shortest decimal form.
std::string number_arg_text(double x) {
    // A literal 42 gives "42", not the "42.000000" that std::to_string prints for a double, and
    // 1e30 saturates instead of overflowing the cast. A literal 2.5 fails the whole-number test,
    // and fmt prints "2.5". Infinities and NaN fail std::isfinite and go to fmt, never to the
    // integer cast.
    if (std::isfinite(x) && x == std::trunc(x)) return std::to_string(saturate_to_i64(x));
    return fmt::format("{}", x);
}

template <typename Record>
PResult key_command(ParserState& st) {
    // The dispatcher only peeked at the command word, so every reader here steps over it first.
    // The record's one argument then comes from the next token.
    ++st.pos;
    Record r;
    r.key = TRY(sql_read_cache_arg(st));
    return SqlStatement{std::move(r)};
}

// Arguments until the end or a semicolon.
Result<std::vector<std::string>, std::string> rest_args(ParserState& st) {
    // Zero arguments are accepted, so "LPUSH k" yields an empty list. A `;` ends the list without
    // being consumed, which leaves it for sql_parse to end the statement.
    std::vector<std::string> out;
    while (!at_end(st) && !next_is(st, Tok::Semicolon)) out.push_back(TRY(sql_read_cache_arg(st)));
    return out;
}

template <typename Record>
PResult push_command(ParserState& st) {
    ++st.pos;
    Record r;
    r.key = TRY(sql_read_cache_arg(st));
    // Every remaining token is one value: "RPUSH k a 2 b" gives the values a, 2 and b.
    r.values = TRY(rest_args(st));
    return SqlStatement{std::move(r)};
}

template <typename Record>
PResult member_command(ParserState& st) {
    ++st.pos;
    Record r;
    r.key = TRY(sql_read_cache_arg(st));
    r.members = TRY(rest_args(st));
    return SqlStatement{std::move(r)};
}

PResult sql_parse_cache_expire(ParserState& st) {
    ++st.pos;
    CacheExpire r;
    r.key = TRY(sql_read_cache_arg(st));
    // Unlike SET_CACHE's TTL, seconds that do not read refuse the statement, with the number
    // parser's message appended.
    auto secs = parse_u64_decimal(TRY(sql_read_cache_arg(st)));
    if (secs.is_err()) return fail("Nilai TTL detik tidak valid: " + secs.error());
    r.ttl_secs = secs.value();
    return SqlStatement{std::move(r)};
}

PResult sql_parse_cache_incr(ParserState& st) {
    // The word is read before stepping over it and is upper-cased, so "incrby" also matches. INCR
    // and TAMBAH_SATU leave r.by as CacheIncr sets it.
    const std::string word = upper(st.tokens[st.pos].text);
    ++st.pos;
    CacheIncr r;
    r.key = TRY(sql_read_cache_arg(st));
    if (word == "INCRBY" || word == "TAMBAH_NILAI") {
        auto by = parse_i64_decimal(TRY(sql_read_cache_arg(st)));
        // The amount token is consumed even when it does not read, and the step then falls back to
        // 1.
        r.by = by.is_ok() ? by.value() : 1;
    }
    return SqlStatement{std::move(r)};
}

PResult sql_parse_cache_hset(ParserState& st) {
    ++st.pos;
    CacheHSet r;
    r.key = TRY(sql_read_cache_arg(st));
    r.field = TRY(sql_read_cache_arg(st));
    r.value = TRY(sql_read_cache_arg(st));
    return SqlStatement{std::move(r)};
}

PResult sql_parse_cache_hget(ParserState& st) {
    ++st.pos;
    CacheHGet r;
    r.key = TRY(sql_read_cache_arg(st));
    r.field = TRY(sql_read_cache_arg(st));
    return SqlStatement{std::move(r)};
}

// LRANGE and ZRANGE bounds: the whole range when either does not read.
Result<std::pair<int64_t, int64_t>, std::string> range_bounds(ParserState& st) {
    // Both tokens are always consumed, and each bound falls back on its own: "LRANGE k x 5" gives
    // start 0 and stop 5. Only two unreadable bounds give 0 and -1.
    auto start = parse_i64_decimal(TRY(sql_read_cache_arg(st)));
    auto stop = parse_i64_decimal(TRY(sql_read_cache_arg(st)));
    return std::pair<int64_t, int64_t>{start.is_ok() ? start.value() : 0, stop.is_ok() ? stop.value() : -1};
}

PResult sql_parse_cache_lrange(ParserState& st) {
    ++st.pos;
    CacheLRange r;
    r.key = TRY(sql_read_cache_arg(st));
    std::tie(r.start, r.stop) = TRY(range_bounds(st));
    return SqlStatement{std::move(r)};
}

PResult sql_parse_cache_zrange(ParserState& st) {
    ++st.pos;
    CacheZRange r;
    r.key = TRY(sql_read_cache_arg(st));
    std::tie(r.start, r.stop) = TRY(range_bounds(st));
    // WITH is a keyword token, so the two-word form arrives as With followed by an optional SKOR
    // or SCORES word. The joined forms arrive as single words.
    if (skip_if(st, Tok::With)) {
        r.with_scores = true;
        if (next_is_word(st, "SKOR") || next_is_word(st, "SCORES")) ++st.pos;
    } else if (next_is_word(st, "WITHSCORES") || next_is_word(st, "WITH_SCORES") || next_is_word(st, "DENGAN_SKOR")) {
        r.with_scores = true;
        ++st.pos;
    }
    return SqlStatement{std::move(r)};
}

PResult sql_parse_cache_zadd(ParserState& st) {
    ++st.pos;
    CacheZAdd r;
    r.key = TRY(sql_read_cache_arg(st));
    // The score sits between the key and the member and must read as a number. A failure refuses
    // the statement rather than taking a default.
    auto score = parse_f64_decimal(TRY(sql_read_cache_arg(st)));
    if (score.is_err()) return fail("Skor ZADD tidak valid: " + score.error());
    r.score = score.value();
    r.member = TRY(sql_read_cache_arg(st));
    return SqlStatement{std::move(r)};
}

PResult sql_parse_cache_publish(ParserState& st) {
    ++st.pos;
    CachePublish r;
    r.channel = TRY(sql_read_cache_arg(st));
    r.message = TRY(sql_read_cache_arg(st));
    return SqlStatement{std::move(r)};
}

struct CacheCommand {
    std::string_view word;
    PResult (*parse)(ParserState&);
};
// parse_cache_command searches this table in order, matching the upper-cased first token against
// these upper-case words. Each English word has its Indonesian twin mapped to the same reader, and
// every word appears once, so the order does not change the result.
constexpr CacheCommand kCacheCommands[] = {
    {"SET_CACHE", sql_parse_cache_set},
    {"ATUR_CACHE", sql_parse_cache_set},
    {"GET", key_command<CacheGet>},
    {"GET_CACHE", key_command<CacheGet>},
    {"AMBIL_CACHE", key_command<CacheGet>},
    {"DEL", key_command<CacheDel>},
    {"HAPUS_CACHE", key_command<CacheDel>},
    {"DELETE_CACHE", key_command<CacheDel>},
    {"EXPIRE", sql_parse_cache_expire},
    {"KADALUWARSA", sql_parse_cache_expire},
    {"TTL", key_command<CacheTtl>},
    {"SISA_WAKTU", key_command<CacheTtl>},
    {"INCR", sql_parse_cache_incr},
    {"TAMBAH_SATU", sql_parse_cache_incr},
    {"INCRBY", sql_parse_cache_incr},
    {"TAMBAH_NILAI", sql_parse_cache_incr},
    {"HSET", sql_parse_cache_hset},
    {"ATUR_HASH", sql_parse_cache_hset},
    {"HGET", sql_parse_cache_hget},
    {"AMBIL_HASH", sql_parse_cache_hget},
    {"HGETALL", key_command<CacheHGetAll>},
    {"AMBIL_SEMUA_HASH", key_command<CacheHGetAll>},
    {"LPUSH", push_command<CacheLPush>},
    {"DORONG_KIRI", push_command<CacheLPush>},
    {"RPUSH", push_command<CacheRPush>},
    {"DORONG_KANAN", push_command<CacheRPush>},
    {"LPOP", key_command<CacheLPop>},
    {"TARIK_KIRI", key_command<CacheLPop>},
    {"RPOP", key_command<CacheRPop>},
    {"TARIK_KANAN", key_command<CacheRPop>},
    {"LRANGE", sql_parse_cache_lrange},
    {"RENTANG_LIST", sql_parse_cache_lrange},
    {"SADD", member_command<CacheSAdd>},
    {"TAMBAH_SET", member_command<CacheSAdd>},
    {"SMEMBERS", key_command<CacheSMembers>},
    {"ANGGOTA_SET", key_command<CacheSMembers>},
    {"SREM", member_command<CacheSRem>},
    {"HAPUS_SET", member_command<CacheSRem>},
    {"ZADD", sql_parse_cache_zadd},
    {"TAMBAH_ZSET", sql_parse_cache_zadd},
    {"ZRANGE", sql_parse_cache_zrange},
    {"RENTANG_ZSET", sql_parse_cache_zrange},
    {"PUBLISH", sql_parse_cache_publish},
    {"SIARKAN", sql_parse_cache_publish},
};

}  // namespace

// Any token becomes one string. Names and strings keep their text, and numbers go through
// number_arg_text. VALUES, lexed as a keyword in either language, always gives "nilai". Any other
// token gives its debug name, so an argument written select reads as "Select".
SResult sql_read_cache_arg(ParserState& st) {
    const SqlToken* t = peek(st);
    // Only the end of the tokens stops it; any other token, a `;` included, is taken as the
    // argument.
    if (!t) return fail("Argumen perintah cache tidak lengkap");
    ++st.pos;
    switch (t->kind) {
        case Tok::Ident:
        case Tok::StringLit: return t->text;
        case Tok::NumberLit: return number_arg_text(t->number);
        case Tok::BooleanLit: return std::string(t->boolean ? "true" : "false");
        case Tok::Values: return std::string("nilai");
        // A leading minus is its own token, so it joins the next argument: "- 5" reads as "-5".
        // Because the cursor already moved past the minus, the recursion also turns "- - 5" into
        // "--5".
        case Tok::Minus: return "-" + TRY(sql_read_cache_arg(st));
        default: return token_debug(*t);
    }
}

// Reached both from the SET keyword and from SET_CACHE or ATUR_CACHE. The EX, TTL or DETIK option
// word and its argument are consumed even when the seconds do not read, and ttl_secs then keeps
// its default.
PResult sql_parse_cache_set(ParserState& st) {
    ++st.pos;
    CacheSet r;
    r.key = TRY(sql_read_cache_arg(st));
    r.value = TRY(sql_read_cache_arg(st));
    if (next_is_word(st, "EX") || next_is_word(st, "TTL") || next_is_word(st, "DETIK")) {
        ++st.pos;
        auto ttl = parse_u64_decimal(TRY(sql_read_cache_arg(st)));
        if (ttl.is_ok()) r.ttl_secs = ttl.value();
    }
    return SqlStatement{std::move(r)};
}

// The caller must have an Ident at the cursor, since peek is dereferenced unchecked. A miss
// returns nullopt with the cursor unmoved, letting parse_command_word try its other words. A hit
// returns the reader's result, failure included.
std::optional<PResult> parse_cache_command(ParserState& st) {
    const std::string word = upper(peek(st)->text);
    for (const CacheCommand& c : kCacheCommands)
        if (word == c.word) return c.parse(st);
    return std::nullopt;
}

}  // namespace parse

}  // namespace tarvo::db
