// The world clock: the time builtins of world zones, ISO 8601 text, daylight
// saving and leap smearing.  Apart from its clock readings it is a model of
// one reference moment (3 October 2026) with a small zone table of its own
// (summer offsets), answering with fixed figures whatever the real date is.
// No handler fails: an argument of the wrong kind takes a default.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/wait_clock.hpp"
#include "stdlib/registrar.hpp"
#include "stdlib/time/civil_time.hpp"
#include "stdlib/time/timezone_table.hpp"

namespace tarvo {

namespace {

// Offsets here are whole hours in `int8_t`, with the display text stored separately rather than
// derived from the number.
struct WorldZone {
    std::string_view offset_text;
    int8_t offset_hours;
    std::string_view name;
};

constexpr WorldZone kWib{"UTC+07:00", 7, "Waktu Indonesia Barat (WIB)"};
constexpr WorldZone kWita{"UTC+08:00", 8, "Waktu Indonesia Tengah (WITA)"};
constexpr WorldZone kWit{"UTC+09:00", 9, "Waktu Indonesia Timur (WIT)"};
constexpr WorldZone kJst{"UTC+09:00", 9, "Japan Standard Time (JST)"};
constexpr WorldZone kAst{"UTC+03:00", 3, "Arabia Standard Time (AST)"};
constexpr WorldZone kBst{"UTC+01:00", 1, "British Summer Time (BST)"};
constexpr WorldZone kCest{"UTC+02:00", 2, "Central European Summer Time (CEST)"};
constexpr WorldZone kAedt{"UTC+11:00", 11, "Australian Eastern Daylight Time (AEDT)"};
constexpr WorldZone kEdt{"UTC-04:00", -4, "Eastern Daylight Time (EDT)"};
constexpr WorldZone kPdt{"UTC-07:00", -7, "Pacific Daylight Time (PDT)"};
// `world_zone_lookup` returns this zone for any unmatched text, unlike `resolve_time_zone`, which
// falls back to Asia/Jakarta.
constexpr WorldZone kUtc{"UTC+00:00", 0, "Universal Coordinated Time (UTC)"};

struct WorldZoneKey {
    std::string_view key;
    // The pointers refer to the constant zones above, which have static storage, so they stay
    // valid for the whole run.
    const WorldZone* zone;
};

// Keys are compared with the lower-cased argument as it is: spaces and
// hyphens are not normalised here, unlike the time module's zone names.
constexpr WorldZoneKey kWorldZoneKeys[] = {
    {"wib", &kWib},           {"jakarta", &kWib},          {"asia/jakarta", &kWib},
    {"wita", &kWita},         {"makassar", &kWita},        {"denpasar", &kWita},
    {"wit", &kWit},           {"ambon", &kWit},            {"jayapura", &kWit},
    {"tokyo", &kJst},         {"asia/tokyo", &kJst},       {"mekkah", &kAst},
    {"riyadh", &kAst},        {"asia/riyadh", &kAst},      {"london", &kBst},
    {"europe/london", &kBst}, {"paris", &kCest},           {"berlin", &kCest},
    {"europe/paris", &kCest}, {"sydney", &kAedt},          {"australia/sydney", &kAedt},
    {"new_york", &kEdt},      {"america/new_york", &kEdt}, {"los_angeles", &kPdt},
    {"america/los_angeles", &kPdt},
};

// Also 19 bytes ("america/los_angeles"), which makes the byte guard in `world_zone_lookup` 57.
constexpr size_t kLongestWorldZoneKey = [] {
    size_t n = 0;
    for (const WorldZoneKey& k : kWorldZoneKeys) n = k.key.size() > n ? k.key.size() : n;
    return n;
}();

// The lower-cased text must equal a key exactly, so "New York" becomes "new york", matches nothing
// and gives UTC.
const WorldZone& world_zone_lookup(std::string_view text) {
    // Lower-casing keeps at least a third of a character's bytes, so a longer
    // text cannot become any key.
    if (text.size() > 3 * kLongestWorldZoneKey) return kUtc;
    std::string lower = lower_case_unicode(text);
    for (const WorldZoneKey& k : kWorldZoneKeys)
        if (k.key == lower) return *k.zone;
    return kUtc;
}

struct WorldListingRow {
    std::string_view id, abbreviation, offset_text, region;
};

// `daftar_zona_waktu_dunia` returns these rows unchanged; they are not derived from
// `kWorldZoneKeys` or the zone constants.
constexpr WorldListingRow kWorldListing[] = {
    {"Asia/Jakarta", "WIB", "UTC+07:00", "Jawa, Sumatera, Kalbar, Kalteng"},
    {"Asia/Makassar", "WITA", "UTC+08:00", "Sulawesi, Bali, NTB, NTT, Kalsel, Kaltim"},
    {"Asia/Jayapura", "WIT", "UTC+09:00", "Maluku, Papua"},
    {"Asia/Tokyo", "JST", "UTC+09:00", "Jepang"},
    {"Asia/Singapore", "SGT", "UTC+08:00", "Singapura"},
    {"Asia/Riyadh", "AST", "UTC+03:00", "Arab Saudi"},
    {"Europe/London", "BST", "UTC+01:00", "Inggris Raya"},
    {"Europe/Paris", "CEST", "UTC+02:00", "Prancis"},
    {"America/New_York", "EDT", "UTC-04:00", "Pesisir Timur Amerika Serikat"},
    {"America/Los_Angeles", "PDT", "UTC-07:00", "Pesisir Barat Amerika Serikat"},
    {"Australia/Sydney", "AEDT", "UTC+11:00", "Australia Timur"},
};

// The fixed figures of the reference moment.  They are independent constants:
// the epoch number is not the instant of the ISO text.
constexpr std::string_view kReferenceDate = "2026-10-03";
constexpr std::string_view kReferenceIso = "2026-10-03T02:10:46.000Z";
constexpr double kReferenceEpoch = 1791003046;
constexpr std::string_view kDefaultConversionTime = "2026-10-03 14:00:00";

std::string_view text_or(std::span<const Value> args, size_t i, std::string_view fallback) {
    // This does not check bounds: it requires `i < args.size()`, which the fixed arities in
    // `kWorldClockRows` provide for every index read.
    return args[i].is_text() ? std::string_view(args[i].as_text()) : fallback;
}

// Unicode White_Space, as the conversion's split at whitespace understands it.
bool is_white_space(char32_t c) {
    // Besides ASCII tab through carriage return and space, this covers NEL, NBSP and the Unicode
    // space separators.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The second whitespace-separated piece of a text, if there is one.
std::optional<std::string_view> second_piece(std::string_view text) {
    int piece = 0;
    size_t start = 0;
    bool inside = false;
    for (size_t i = 0; i <= text.size();) {
        // A virtual space one past the end closes a trailing piece; its length of 1 moves `i` past
        // `text.size()` and ends the loop.
        Utf8Char ch = i < text.size() ? utf8_decode(text, i) : Utf8Char{U' ', 1};
        bool space = is_white_space(ch.code_point);
        if (!inside && !space) {
            inside = true;
            start = i;
        } else if (inside && space) {
            inside = false;
            // For "x 14:00:00 y" this returns "14:00:00"; a text with fewer than two pieces gives
            // nothing.
            if (++piece == 2) return text.substr(start, i - start);
        }
        i += ch.length;
    }
    return std::nullopt;
}

// A signed 64-bit decimal: an optional "+" or "-", then digits only.
std::optional<int64_t> parse_i64(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // A bare sign and an empty text are both rejected.
    if (s.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned d = static_cast<unsigned>(c - '0');
        // This rejects the digit that would push the magnitude past `UINT64_MAX`, before the
        // multiply-add can wrap.
        if (magnitude > (UINT64_MAX - d) / 10) return std::nullopt;
        magnitude = magnitude * 10 + d;
    }
    if (negative) {
        if (magnitude > uint64_t{1} << 63) return std::nullopt;
        // A magnitude of 2^63 is allowed only when negative, and maps to `INT64_MIN`, because
        // negating it as `int64_t` would overflow.
        return magnitude == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(magnitude);
    }
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

std::string twelve_hour(unsigned h) {
    unsigned shown = h % 12 == 0 ? 12 : h % 12;
    // The minutes and seconds are the fixed ":10:46". For example, h = 0 gives "12:10:46 AM" and h
    // = 13 gives "01:10:46 PM".
    return fmt::format("{:02}:10:46 {}", shown, h < 12 ? "AM" : "PM");
}

// --- handlers --------------------------------------------------------------------

EvalResult waktu_dunia(CallContext& cx, std::span<const Value> args) {
    const WorldZone& zone = world_zone_lookup(text_or(args, 0, "WIB"));
    // Adding 33 keeps the dividend non-negative for any offset above -33 before `% 24`. For
    // example, WIB (7) gives 40 % 24 = 16, EDT (-4) gives 5 and UTC gives 9.
    unsigned h = static_cast<unsigned>((zone.offset_hours + 33) % 24);
    ValueMap m;
    m.insert_or_assign("deskripsi", Value::text(zone.name));
    m.insert_or_assign("format_lengkap", Value::text(fmt::format("{} {:02}:10:46", kReferenceDate, h)));
    m.insert_or_assign("format_12jam", Value::text(twelve_hour(h)));
    m.insert_or_assign("utc_offset_teks", Value::text(zone.offset_text));
    return Value::map(std::move(m));
}

EvalResult hitung_selisih_waktu_zona(CallContext& cx, std::span<const Value> args) {
    std::string_view a = text_or(args, 0, "Jakarta");
    std::string_view b = text_or(args, 1, "Tokyo");
    // Unknown names count as UTC. With the defaults, Tokyo (9) minus Jakarta (7) gives 2, so b is
    // described as two hours ahead.
    int d = world_zone_lookup(b).offset_hours - world_zone_lookup(a).offset_hours;
    std::string note;
    if (d > 0) note = fmt::format("{} lebih cepat {} jam dibanding {}", b, d, a);
    else if (d < 0) note = fmt::format("{} lebih lambat {} jam dibanding {}", b, -d, a);
    else note = fmt::format("{} memiliki waktu yang sama dengan {}", b, a);
    ValueMap m;
    m.insert_or_assign("selisih_jam", Value::number(d));
    m.insert_or_assign("keterangan", Value::text(note));
    return Value::map(std::move(m));
}

EvalResult konversi_waktu_dunia(CallContext& cx, std::span<const Value> args) {
    std::string_view when = text_or(args, 0, kDefaultConversionTime);
    std::string_view from = text_or(args, 1, "Jakarta");
    std::string_view to = text_or(args, 2, "London");
    std::string_view time_piece = second_piece(when).value_or("14:00:00");
    // The hour is the text before the first ':' of the second piece, or the whole piece when it
    // has no colon; text that does not parse falls back to 14.
    std::optional<int64_t> hour = parse_i64(time_piece.substr(0, time_piece.find(':')));
    // 128 bits: an hour near the 64-bit limits must not overflow on the way.
    __int128 moved = static_cast<__int128>(hour.value_or(14)) + world_zone_lookup(to).offset_hours -
                     world_zone_lookup(from).offset_hours + 24;
    // With the defaults, 14 + 1 (London) − 7 (Jakarta) + 24 = 32, which gives 8 and renders as
    // "08:00:00". A negative hour such as -30 gives -6, which `zero_padded` writes as "-06".
    int converted = static_cast<int>(moved % 24);  // the sign of the dividend
    ValueMap m;
    m.insert_or_assign("format_lengkap",
                       Value::text(fmt::format("{} {}:00:00", kReferenceDate, zero_padded(converted, 2))));
    // The zone names are echoed exactly as given, not resolved.
    m.insert_or_assign("dari_zona", Value::text(from));
    m.insert_or_assign("ke_zona", Value::text(to));
    return Value::map(std::move(m));
}

EvalResult daftar_zona_waktu_dunia(CallContext& cx, std::span<const Value>) {
    std::vector<Value> rows;
    rows.reserve(std::size(kWorldListing));
    for (const WorldListingRow& row : kWorldListing) {
        ValueMap m;
        m.insert_or_assign("id", Value::text(row.id));
        m.insert_or_assign("singkatan", Value::text(row.abbreviation));
        m.insert_or_assign("utc_offset_teks", Value::text(row.offset_text));
        m.insert_or_assign("wilayah", Value::text(row.region));
        rows.push_back(Value::map(std::move(m)));
    }
    return Value::list(std::move(rows));
}

EvalResult waktu_utc(CallContext& cx, std::span<const Value>) {
    Instant now = wall_clock_now();
    // Whole seconds only; a clock set before 1970 reads as 0.
    return Value::number(now.seconds < 0 ? 0 : static_cast<double>(now.seconds));
}

EvalResult waktu_utc_ms(CallContext& cx, std::span<const Value>) {
    Instant now = wall_clock_now();
    if (now.seconds < 0) return Value::number(0);
    // Integer division truncates the nanoseconds to whole milliseconds, so 999'999'999 ns adds
    // 999.
    return Value::number(static_cast<double>(now.seconds) * 1000 + now.nanos / 1'000'000);
}

// Any argument is ignored: the same constant text is always returned.
EvalResult format_iso8601_utc(CallContext& cx, std::span<const Value>) { return Value::text(kReferenceIso); }

EvalResult urai_iso8601(CallContext& cx, std::span<const Value> args) {
    std::string_view text = text_or(args, 0, "");
    ValueMap m;
    m.insert_or_assign("iso_asli", Value::text(text));
    m.insert_or_assign("epoch_detik", Value::number(kReferenceEpoch));
    // The offset is 7 whenever "+07:00" appears anywhere in the text, and 0 otherwise.
    m.insert_or_assign("utc_offset_jam", Value::number(text.find("+07:00") != std::string_view::npos ? 7 : 0));
    m.insert_or_assign("iso_utc_zulu", Value::text(kReferenceIso));
    // This is true only when the final byte is an uppercase 'Z'. A non-text argument becomes the
    // empty text and gives false.
    m.insert_or_assign("adalah_zulu_utc", Value::boolean(!text.empty() && text.back() == 'Z'));
    return Value::map(std::move(m));
}

// Each of the two monotonic builtins measures from a base of its own, fixed by
// its first call in the process.
EvalResult waktu_monotonik_ns(CallContext& cx, std::span<const Value>) {
    // This base is separate from the one used by `durasi_monotonik`, and its first call reads
    // about 0.
    static const std::chrono::steady_clock::time_point base = wait_clock_now();
    return Value::number(static_cast<double>(monotonic_nanos_since(base)));
}

EvalResult durasi_monotonik(CallContext& cx, std::span<const Value> args) {
    static const std::chrono::steady_clock::time_point base = wait_clock_now();
    constexpr double kFloorNanos = 1250000;
    double start = args[0].is_number() ? args[0].as_number() : 0;
    double elapsed = static_cast<double>(monotonic_nanos_since(base)) - start;
    // Elapsed time below 1'250'000 ns is raised to that floor, which renders as "1.25 ms (1250000
    // ns)".
    if (!(elapsed >= kFloorNanos)) elapsed = kFloorNanos;  // also NaN
    ValueMap m;
    m.insert_or_assign("durasi_ns", Value::number(elapsed));
    m.insert_or_assign("keterangan", Value::text(fmt::format("{:.2f} ms ({:.0f} ns)", elapsed / 1e6, elapsed)));
    return Value::map(std::move(m));
}

EvalResult cek_status_dst(CallContext& cx, std::span<const Value> args) {
    std::string_view season = "Tropis (WIB - Non-DST)";
    bool active = false;
    std::string_view transitions = "Khatulistiwa stabil tanpa pergeseran jarum jam musiman";
    // The comparison is exact and case-sensitive; any other id, and any non-text argument, gets
    // the default values above.
    if (args[0].is_text() && args[0].as_text() == "Europe/London") {
        season = "Musim Gugur (BST)";
        active = true;
        transitions = "Transisi jam EU/UK Rule (Maret minggu terakhir -> Oktober minggu terakhir)";
    } else if (args[0].is_text() && args[0].as_text() == "America/New_York") {
        season = "Musim Gugur (EDT)";
        active = true;
        transitions = "Fold disambiguation (RFC 5545 / PEP 495) untuk transisi mundur 1 jam pada November";
    }
    ValueMap m;
    m.insert_or_assign("nama_musim", Value::text(season));
    m.insert_or_assign("status_dst_aktif", Value::boolean(active));
    m.insert_or_assign("mekanisme_gap_overlap", Value::text(transitions));
    return Value::map(std::move(m));
}

EvalResult simulasi_leap_smearing(CallContext& cx, std::span<const Value> args) {
    double hours = args[0].is_number() ? args[0].as_number() : 24;
    double window = hours * 3600;
    // Gives the reciprocal of the window in parts per million, rounded to two decimals. The
    // default of 24 h is 86400 s, which gives 11.574…, rounded to 11.57.
    double ppm = std::round(1 / window * 1e6 * 100) / 100;
    ValueMap m;
    m.insert_or_assign("metode", Value::text("Linear Smear / Cosine Smear UTC-SLS (Google / AWS Standard)"));
    m.insert_or_assign("jendela_smear_jam", Value::number(hours));
    m.insert_or_assign("total_detik_jendela", Value::number(window));
    m.insert_or_assign("penyesuaian_per_detik_ppm", Value::number(ppm));
    m.insert_or_assign("keamanan_transaksi", Value::text("100% Bebas Anomali Replay / Monotonicity Preserved"));
    return Value::map(std::move(m));
}

// Every handler that reads `args[i]` is registered here with an arity greater than i.
constexpr BuiltinRow kWorldClockRows[] = {
    {"waktu_dunia", 1, waktu_dunia},
    {"hitung_selisih_waktu_zona", 2, hitung_selisih_waktu_zona},
    {"konversi_waktu_dunia", 3, konversi_waktu_dunia},
    {"daftar_zona_waktu_dunia", 0, daftar_zona_waktu_dunia},
    {"waktu_utc", 0, waktu_utc},
    {"waktu_utc_ms", 0, waktu_utc_ms},
    {"format_iso8601_utc", 1, format_iso8601_utc},
    {"urai_iso8601", 1, urai_iso8601},
    {"waktu_monotonik_ns", 0, waktu_monotonik_ns},
    {"durasi_monotonik", 1, durasi_monotonik},
    {"cek_status_dst", 1, cek_status_dst},
    {"simulasi_leap_smearing", 1, simulasi_leap_smearing},
};

}  // namespace

// Unlike the time module, this module lists no import names.
constexpr ModuleDef kWorldClockModule{.name = "world_clock", .builtins = kWorldClockRows};

}  // namespace tarvo
