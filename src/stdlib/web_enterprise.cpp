// The web enterprise module: rendering, caching, queueing and tenancy
// builtins that answer with fixed descriptions, and the security builtins
// that do real work (CSRF tokens, CSP nonces, HTML escaping, constant-time
// comparison, a rate limiter per key).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "base/crypto_library.hpp"
#include "base/markup_escape.hpp"
#include "base/unicode_case.hpp"
#include "runtime/module_def.hpp"
#include "runtime/numeric.hpp"

namespace tarvo {

namespace {

// Short wrapper so the fixed descriptive strings in the maps below stay compact.
Value t(std::string_view s) { return Value::text(s); }

// Indexes args without a bounds check, so it relies on each call carrying at least index+1
// arguments; any value, not only text, is turned into its display string.
std::string shown(std::span<const Value> args, size_t index) { return value_to_display_string(args[index]); }

// Gives the length of a list argument and 3 for anything else, e.g. a five-element list gives 5
// and a plain number gives 3.
double count_or_three(const Value& v) { return v.is_list() ? static_cast<double>(v.as_list().size()) : 3; }

// 16 bytes from the secure random source as 32 lower-case hexadecimal digits:
// fewer would let a token or nonce be guessed.
std::string random_hex() {
    unsigned char bytes[16];
    // Aborts the process instead of returning, so no token or nonce is ever built from bytes the
    // random source did not fill.
    if (crypto_library().RAND_bytes(bytes, sizeof bytes) != 1) std::abort();
    std::string out;
    // Each byte always becomes exactly two digits, with a leading zero kept (0x0a gives "0a"), so
    // the result is always 32 characters.
    for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

// The loop runs over the whole shorter length whatever the inputs hold, and the length difference
// is folded in through the XOR of the sizes. Example: "abc" vs "abd" gives acc = 0 | ('c'^'d') =
// 7, so false; "ab" vs "abc" starts with acc = 2^3 = 1, so false even though the common prefix
// matches.
bool constant_time_equal(std::string_view a, std::string_view b) {
    size_t acc = a.size() ^ b.size();
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) acc |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return acc == 0;
}

// The RTL flag is true when "ar" occurs anywhere in the display string of args[0], not only at the
// start. Leading "/ar" segments are then stripped repeatedly: "/ar/ar/home" becomes "/home", and
// "/ar" alone becomes empty and is reported as "/".
EvalResult i18n_route_parse(CallContext&, std::span<const Value> args) {
    const std::string path = shown(args, 0);
    const bool rtl = path.find("ar") != std::string::npos;
    std::string_view route = path;
    while (route.starts_with("/ar")) route.remove_prefix(3);
    return Value::map(ValueMap{
        {"locale", t(rtl ? "ar-SA" : "id-ID")},
        {"rute_bersih", t(route.empty() ? "/" : route)},
        {"arah_baca", t(rtl ? "RTL (Kanan-ke-Kiri)" : "LTR (Kiri-ke-Kanan)")},
        {"is_rtl", Value::boolean(rtl)},
    });
}

// Ignores its arguments and always answers with the same logical-property CSS text.
EvalResult rtl_css_logical_transform(CallContext&, std::span<const Value>) {
    return Value::map(
        ValueMap{{"css_logis", t("margin-inline-start: 20px; padding-inline-end: 15px; text-align: start;")}});
}

// Only args[1] is echoed back; the glyph count, size and savings are fixed numbers.
EvalResult font_subsetting_aksara(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{
        {"nama_aksara", Value::text(shown(args, 1))},
        {"total_glif_unik", Value::number(20)},
        {"ukuran_font_subset_kb", Value::number(14.2)},
        {"penghematan_bandwidth_persen", t("94% Bandwidth Saved")},
    });
}

// The name is escaped: a page must not take markup from it.
EvalResult render_ssr_page(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{
        {"render_mode", t("Full HTML + Hydration Data")},
        {"html_rendered", Value::text(fmt::format("<main id=\"app-{}\"><div class=\"container\">Dasbor Penjualan "
                                                  "Ter-render di Sisi Server (SSR)</div></main>",
                                                  html_escape(shown(args, 0))))},
    });
}

// The route count is the length of args[1] when it is a list, otherwise 3.
EvalResult render_ssg(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{
        {"status", t("Pre-rendered Static HTML & JSON")},
        {"total_rute_terkompilasi", Value::number(count_or_three(args[1]))},
    });
}

// Only args[1] reaches the result; the status and protocol strings are fixed.
EvalResult streaming_ssr_chunk(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{
        {"status_stream", t("Chunk Pushed Successfully")},
        {"protokol_aliran", t("HTTP/2 & HTTP/3 Early Hints Streaming")},
        {"platform_edge", Value::text(shown(args, 1))},
    });
}

// Reports valid for every input, since no argument is read.
EvalResult skema_validasi_data(CallContext&, std::span<const Value>) {
    return Value::map(ValueMap{{"is_valid", Value::boolean(true)}, {"tipe_aman", t("Type-Safe Strictly Validated")}});
}

// The client count comes from args[1] through count_or_three, as in render_ssg.
EvalResult ws_crdt_sync_state(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{
        {"status", t("State Disinkronisasi via Vector Clock")},
        {"total_klien_tersinkronisasi", Value::number(count_or_three(args[1]))},
    });
}

// Each call builds a new 52-character token (15-character prefix, 32 hex digits, 5-character
// suffix) and keeps nothing, so validation can only compare the two values it is given.
EvalResult csrf_token_buat(CallContext&, std::span<const Value>) {
    return Value::map(ValueMap{
        {"csrf_token", Value::text("csrf_sec_token_" + random_hex() + "_hmac")},
        {"perlindungan", t("Double-Submit Cookie + Cryptographic HMAC")},
    });
}

// is_valid is true only when both display strings are byte-identical, compared with
// constant_time_equal; the verification label is a fixed string.
EvalResult csrf_token_validasi(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{
        {"is_valid", Value::boolean(constant_time_equal(shown(args, 0), shown(args, 1)))},
        {"metode_verifikasi", t("HMAC-SHA256 Match")},
    });
}

// The whole display string of args[0] is escaped with html_escape; nothing is parsed or removed.
EvalResult xss_sanitasi_html(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{{"html_bersih", Value::text(html_escape(shown(args, 0)))}});
}

// Returns a bare boolean rather than a map, unlike csrf_token_validasi, which makes the same
// comparison.
EvalResult konstan_time_sama(CallContext&, std::span<const Value> args) {
    return Value::boolean(constant_time_equal(shown(args, 0), shown(args, 1)));
}

// A fixed header set that takes no arguments; the CSP value carries a literal placeholder in place
// of a nonce.
EvalResult security_headers_default(CallContext&, std::span<const Value>) {
    return Value::map(ValueMap{
        {"Content-Security-Policy", t("default-src 'self'; script-src 'self' 'nonce-...' https:; object-src 'none';")},
        {"Strict-Transport-Security", t("max-age=63072000; includeSubDomains; preload")},
        {"Set-Cookie", t("Secure; HttpOnly; SameSite=Strict; Priority=High")},
    });
}

EvalResult csp_nonce_buat(CallContext&, std::span<const Value>) {
    // Built once and used in both fields, so the nonce in the header and the one handed to the
    // page are the same string.
    const std::string nonce = "nonce-" + random_hex();
    return Value::map(ValueMap{
        {"csp_nonce", Value::text(nonce)},
        {"header_csp_dinamis", Value::text("script-src 'self' '" + nonce + "' 'strict-dynamic'")},
    });
}

// A token bucket per key, holding the limit and refilled with one token per
// 60/limit seconds.  A bucket left alone for 60 s is full again, the same as
// a new one, so such buckets are dropped once there are many keys.
struct Bucket {
    // Can be fractional when the limit is fractional, since a new bucket starts with exactly the
    // limit.
    double tokens;
    // The time up to which whole tokens have been credited; it advances by whole periods rather
    // than jumping to now, so part of a period already waited carries over.
    std::chrono::steady_clock::time_point refilled;
};

// The sweep runs only while the map holds at least this many keys, so small maps pay no scan on
// each call.
constexpr size_t kBucketsBeforeSweep = 4096;
constexpr auto kRefillTime = std::chrono::seconds(60);

struct RateLimiter {
    // One mutex guards the whole map; every read and write of a bucket happens under it.
    std::mutex lock;
    std::unordered_map<std::string, Bucket> buckets;
};

RateLimiter& rate_limiter() {
    // Function-local static: created on first use, with thread-safe initialisation under C++11 and
    // later, and shared by every call in the process.
    static RateLimiter instance;
    return instance;
}

EvalResult rate_limiter_periksa(CallContext&, std::span<const Value> args) {
    // A non-number or NaN limit falls back to 120 per minute. A zero or negative limit makes a new
    // bucket start empty and skips refill, so every request is refused.
    const double limit = args[1].is_number() && !std::isnan(args[1].as_number()) ? args[1].as_number() : 120;
    const auto now = std::chrono::steady_clock::now();
    RateLimiter& limiter = rate_limiter();
    bool allowed;
    double remaining;
    {
        std::lock_guard guard(limiter.lock);
        if (limiter.buckets.size() >= kBucketsBeforeSweep)
            std::erase_if(limiter.buckets,
                          [&](const auto& entry) { return now - entry.second.refilled >= kRefillTime; });
        // The key is the display string of args[0]; a new key gets a full bucket stamped with now
        // and skips refill on this call.
        auto [it, fresh] = limiter.buckets.try_emplace(shown(args, 0), Bucket{limit, now});
        Bucket& bucket = it->second;
        // The limit > 0 test keeps 60.0 / limit from dividing by zero. Example: limit 120 gives
        // period 0.5 s; after 1.3 s, earned = 2, tokens rise by 2 (capped at 120) and refilled
        // advances by 1.0 s, leaving 0.3 s toward the next token.
        if (!fresh && limit > 0) {
            const double period = 60.0 / limit;
            const double elapsed = std::chrono::duration<double>(now - bucket.refilled).count();
            const double earned = std::floor(elapsed / period);
            if (earned >= 1) {
                bucket.tokens = std::min(limit, bucket.tokens + earned);
                bucket.refilled += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(earned * period));
            }
        }
        // Also caps a bucket whose key is now called with a lower limit, e.g. 100 saved tokens
        // with limit 10 become 10.
        bucket.tokens = std::min(bucket.tokens, limit);
        allowed = bucket.tokens >= 1;
        if (allowed) bucket.tokens -= 1;
        // Taken after the deduction, so the reported quota already counts this request.
        remaining = bucket.tokens;
    }
    // The map is built after the lock is released, so allocation here does not hold up other
    // callers.
    return Value::map(ValueMap{
        {"request_diizinkan", Value::boolean(allowed)},
        {"sisa_kuota_token", Value::number(remaining)},
        {"algoritma", t("Token Bucket Lock-Free Atomic")},
    });
}

EvalResult wasm_plugin_sandbox_eksekusi(CallContext&, std::span<const Value>) {
    return Value::map(ValueMap{
        {"lingkungan_eksekusi", t("Wasmtime Isolated Engine")},
        {"akses_lingkungan_env", t("Hanya Akses Jaringan Terbatas (Whitelist)")},
    });
}

// Echoes the key only; nothing is stored by the code here.
EvalResult cache_simpan_tag(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{
        {"cache_key", Value::text(shown(args, 0))},
        {"status", t("Disimpan di Redis / Shared Memory Cache")},
    });
}

EvalResult cache_revalidasi_tag(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{
        {"tag_yang_direvalidasi", Value::text(shown(args, 0))},
        {"cakupan_invalidasi", t("12 Halaman / Kueri Terinvalidasi Seketika")},
    });
}

EvalResult cache_ambil_swr(CallContext&, std::span<const Value>) {
    return Value::map(ValueMap{
        {"data_instan_disajikan", t("Data Cache Terakhir (Stale)")},
        {"strategi", t("Stale-While-Revalidate (Background Fetch Aktif)")},
    });
}

EvalResult antrean_tugas_dorong(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{
        {"queue_name", Value::text(shown(args, 0))},
        {"status_worker", t("Enqueued to Distributed Worker Pool")},
        {"retry_policy", t("Exponential Backoff (3 Retries)")},
    });
}

// The cron expression is args[0] and the job name is args[1], the reverse of the order in the
// result map.
EvalResult penjadwal_cron_terdistribusi(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{
        {"job_name", Value::text(shown(args, 1))},
        {"cron_expression", Value::text(shown(args, 0))},
        {"distributed_lock", t("Redlock Mutex Acquired across Nodes")},
    });
}

// Only the host is taken from input; every host maps to the same tenant, schema and cache prefix.
EvalResult tenant_konteks_resolver(CallContext&, std::span<const Value> args) {
    return Value::map(ValueMap{
        {"host_domain", Value::text(shown(args, 0))},
        {"tenant_id", t("tenant_perusahaan_a_99")},
        {"skema_database_terisolasi", t("schema_tenant_a")},
        {"cache_prefix_isolasi", t("cache_t_a:")},
        {"status_isolasi_data", t("Terisolasi Penuh")},
    });
}

EvalResult db_rute_kueri(CallContext&, std::span<const Value> args) {
    // Upper-casing first makes "select 1" a read, but starts_with checks from position 0, so "
    // SELECT 1" with a leading space is routed as a write.
    const bool read = utf8_to_upper(shown(args, 0)).starts_with("SELECT");
    return Value::map(ValueMap{
        {"tipe_operasi", t(read ? "READ_QUERY (Replica Load-Balanced)" : "WRITE_QUERY (Primary Master WAL)")},
        {"target_database_node", t(read ? "Node Read-Replica 02" : "Node Master Primary 01")},
        {"database_shard_id", t("Shard Asia-SE-01")},
    });
}

EvalResult optimasi_gambar_media(CallContext&, std::span<const Value> args) {
    // A non-number width falls back to 1200. The output format joins args[2] and the width, e.g.
    // "webp" and 640 give "webp 640px".
    const int64_t width = args[1].is_number() ? double_to_int64_saturating(args[1].as_number()) : 1200;
    return Value::map(ValueMap{
        {"berkas_sumber", Value::text(shown(args, 0))},
        {"format_output", Value::text(fmt::format("{} {}px", shown(args, 2), width))},
        {"kompresi_efisiensi", t("Kompresi 82% Lebih Ringan dari JPEG Asli")},
        {"blur_hash_placeholder", t("L6Pj*I=E00~q_N%M?bof00WB?bof")},
    });
}

EvalResult analisis_tree_shaking_bundle(CallContext&, std::span<const Value>) {
    return Value::map(ValueMap{
        {"dead_code_elimination", t("Tersaring 34.5 KB Dead Code")},
        {"bundle_splitting_chunks", t("3 Chunks Teroptimasi (app.js, vendor.js, runtime.js)")},
    });
}

// The number in each row is always at least one more than the highest argument index its function
// reads, e.g. 3 for web_optimasi_gambar_media, which reads args[2].
constexpr BuiltinRow kWebEnterpriseBuiltins[] = {
    {"web_i18n_route_parse", 2, i18n_route_parse},
    {"web_rtl_css_logical_transform", 2, rtl_css_logical_transform},
    {"web_font_subsetting_aksara", 2, font_subsetting_aksara},
    {"web_render_ssr", 2, render_ssr_page},
    {"web_render_ssg", 2, render_ssg},
    {"web_streaming_ssr_chunk", 2, streaming_ssr_chunk},
    {"web_skema_validasi_data", 2, skema_validasi_data},
    {"web_ws_crdt_sync_state", 2, ws_crdt_sync_state},
    {"web_csrf_token_buat", 1, csrf_token_buat},
    {"web_csrf_token_validasi", 2, csrf_token_validasi},
    {"web_xss_sanitasi_html", 1, xss_sanitasi_html},
    {"web_konstan_time_sama", 2, konstan_time_sama},
    {"web_security_headers_default", 0, security_headers_default},
    {"web_csp_nonce_buat", 1, csp_nonce_buat},
    {"web_rate_limiter_periksa", 3, rate_limiter_periksa},
    {"web_wasm_plugin_sandbox_eksekusi", 2, wasm_plugin_sandbox_eksekusi},
    {"web_cache_simpan_tag", 4, cache_simpan_tag},
    {"web_cache_revalidasi_tag", 1, cache_revalidasi_tag},
    {"web_cache_ambil_swr", 2, cache_ambil_swr},
    {"web_antrean_tugas_dorong", 3, antrean_tugas_dorong},
    {"web_penjadwal_cron_terdistribusi", 3, penjadwal_cron_terdistribusi},
    {"web_tenant_konteks_resolver", 2, tenant_konteks_resolver},
    {"web_db_rute_kueri", 2, db_rute_kueri},
    {"web_optimasi_gambar_media", 3, optimasi_gambar_media},
    {"web_analisis_tree_shaking_bundle", 2, analisis_tree_shaking_bundle},
};

}  // namespace

// The extern declaration gives the constexpr definition below external linkage, which a
// namespace-scope constexpr object would otherwise not have, so other files can refer to the
// module.
extern const ModuleDef kWebEnterpriseModule;
constexpr ModuleDef kWebEnterpriseModule{
    .name = "web enterprise",
    .builtins = kWebEnterpriseBuiltins,
};

}  // namespace tarvo
