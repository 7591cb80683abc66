// The time module: clocks, sleeping, ISO 8601 text, daylight-saving and
// leap-smearing figures and zone-aware date records.
//
// Twelve of these names are bound again by the world-clock module (registered
// later), so programs reach only `waktu`, `waktu_monotonik_ms`,
// `waktu_sekarang`, `format_waktu_zona`, `jam_dunia_multi_kota`, `tunggu` and
// `tidur` here.  The other twelve handlers are complete all the same and stay
// reachable through time_builtin_rows().
#include "stdlib/time/time_builtins.hpp"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/wait_clock.hpp"
#include "stdlib/args.hpp"
#include "stdlib/registrar.hpp"
#include "stdlib/time/civil_time.hpp"
#include "stdlib/time/timezone_table.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kWeekdayNames[] = {"Senin", "Selasa", "Rabu", "Kamis", "Jumat", "Sabtu", "Minggu"};
constexpr std::string_view kMonthNames[] = {"Januari", "Februari", "Maret",     "April",   "Mei",      "Juni",
                                            "Juli",    "Agustus",  "September", "Oktober", "November", "Desember"};

// The one monotonic base of `waktu_monotonik_ns`, `waktu_monotonik_ms` and
// `durasi_monotonik`, fixed by whichever of them runs first in the process.
std::chrono::steady_clock::time_point monotonic_base() {
    static const std::chrono::steady_clock::time_point base = wait_clock_now();
    return base;
}

// "'<name> ...' memerlukan ..., ditemukan '<kind>'".
ErrValue<ControlFlow> kind_error(std::string_view head, const Value& found, Span span) {
    return runtime_err(fmt::format("{}, ditemukan '{}'", head, value_type_name(found)), span);
}

// The epoch instant of an `angka`, or now when its day is not in the calendar.
Instant instant_or_now(double epoch_seconds) {
    std::optional<Instant> at = instant_from_epoch_number(epoch_seconds);
    return at ? *at : wall_clock_now();
}

Instant instant_of(const ParsedDateTime& p, int32_t offset_seconds) {
    return Instant{p.wall_seconds - offset_seconds, p.nanos};
}

std::string utc_seconds_text(Instant at) {
    CivilDateTime c = civil_at_offset(at, 0);
    return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}", zero_padded(c.year, 4), c.month, c.day, c.hour, c.minute,
                       c.second);
}

Value local_time_record(Instant at, const TimeZoneInfo& zone, double offset_hours) {
    CivilDateTime c = civil_at_offset(at, zone.offset_seconds);
    std::string offset_text = offset_text_from_hours(offset_hours);
    std::string year = zero_padded(c.year, 4);
    std::string_view weekday = kWeekdayNames[c.iso_weekday - 1];
    std::string_view month = kMonthNames[c.month - 1];
    unsigned hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
    ValueMap m;
    m.insert_or_assign("nama_zona", Value::text(zone.id));
    m.insert_or_assign("singkatan", Value::text(zone.abbreviation));
    m.insert_or_assign("deskripsi", Value::text(zone.description));
    m.insert_or_assign("utc_offset_jam", Value::number(offset_hours));
    m.insert_or_assign("utc_offset_teks", Value::text(offset_text));
    m.insert_or_assign("tahun", Value::number(c.year));
    m.insert_or_assign("bulan", Value::number(c.month));
    m.insert_or_assign("hari", Value::number(c.day));
    m.insert_or_assign("nama_hari", Value::text(weekday));
    m.insert_or_assign("nama_bulan", Value::text(month));
    m.insert_or_assign("jam", Value::number(c.hour));
    m.insert_or_assign("menit", Value::number(c.minute));
    m.insert_or_assign("detik", Value::number(c.second));
    m.insert_or_assign("epoch_detik", Value::number(static_cast<double>(at.seconds)));
    m.insert_or_assign("format_iso", Value::text(fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}{}", year, c.month,
                                                             c.day, c.hour, c.minute, c.second, offset_text)));
    m.insert_or_assign("format_lengkap",
                       Value::text(fmt::format("{}, {} {} {} {:02}:{:02}:{:02} {}", weekday, c.day, month, year,
                                               c.hour, c.minute, c.second, zone.abbreviation)));
    m.insert_or_assign("format_12jam", Value::text(fmt::format("{:02}:{:02}:{:02} {}", hour12, c.minute, c.second,
                                                               c.hour <= 11 ? "AM" : "PM")));
    return Value::map(std::move(m));
}

Value zone_record_now(std::string_view name) {
    const TimeZoneInfo& zone = resolve_time_zone(name);
    return local_time_record(wall_clock_now(), zone, zone.offset_hours);
}

// --- clocks --------------------------------------------------------------------

EvalResult waktu(CallContext& cx, std::span<const Value>) {
    Instant now = wall_clock_now();
    if (now.seconds < 0) return Value::number(0);
    return Value::number(static_cast<double>(now.seconds) + now.nanos / 1e9);
}

EvalResult waktu_monotonik_ns(CallContext& cx, std::span<const Value>) {
    return Value::number(static_cast<double>(monotonic_nanos_since(monotonic_base())));
}

EvalResult waktu_monotonik_ms(CallContext& cx, std::span<const Value>) {
    int64_t ns = monotonic_nanos_since(monotonic_base());
    return Value::number((static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9) *
                         1000);
}

EvalResult durasi_monotonik(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_number())
        return kind_error("'durasi_monotonik' memerlukan angka timestamp monotonik awal (ns/ms)", args[0], cx.span);
    double duration = static_cast<double>(monotonic_nanos_since(monotonic_base())) - args[0].as_number();
    if (!(duration > 0)) duration = 0;  // also NaN
    ValueMap m;
    m.insert_or_assign("durasi_ns", Value::number(duration));
    m.insert_or_assign("durasi_ms", Value::number(duration / 1e6));
    m.insert_or_assign("durasi_detik", Value::number(duration / 1e9));
    m.insert_or_assign("keterangan", Value::text(fmt::format("{:.3f} ms ({:.6f} detik)", duration / 1e6, duration / 1e9)));
    return Value::map(std::move(m));
}

// --- ISO 8601 ------------------------------------------------------------------

EvalResult urai_iso8601(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text())
        return kind_error("'urai_iso8601' memerlukan argumen teks format ISO 8601 / RFC 3339", args[0], cx.span);
    const std::string& text = args[0].as_text();
    std::optional<ParsedDateTime> parsed = parse_rfc3339(text);
    if (!parsed) parsed = parse_plain_date_time(text);  // read as UTC
    if (!parsed) return runtime_err(fmt::format("Gagal mengurai teks ISO 8601: '{}'", text), cx.span);
    const ParsedDateTime& p = *parsed;
    Instant at = instant_of(p, p.offset_seconds);
    uint32_t millis = p.nanos / 1'000'000;
    ValueMap m;
    m.insert_or_assign("epoch_detik", Value::number(static_cast<double>(at.seconds)));
    m.insert_or_assign("epoch_ms", Value::number(static_cast<double>(at.seconds) * 1000 + millis));
    m.insert_or_assign("iso_asli", args[0]);
    m.insert_or_assign("iso_utc_zulu", Value::text(fmt::format("{}.{:03}Z", utc_seconds_text(at), millis)));
    m.insert_or_assign("tahun", Value::number(p.year));
    m.insert_or_assign("bulan", Value::number(p.month));
    m.insert_or_assign("hari", Value::number(p.day));
    m.insert_or_assign("jam", Value::number(p.hour));
    m.insert_or_assign("menit", Value::number(p.minute));
    m.insert_or_assign("detik", Value::number(p.second));
    m.insert_or_assign("milidetik", Value::number(millis));
    m.insert_or_assign("utc_offset_jam", Value::number(p.offset_seconds / 3600.0));
    m.insert_or_assign("adalah_zulu_utc", Value::boolean(p.offset_seconds == 0));
    return Value::map(std::move(m));
}

EvalResult format_iso8601_utc(CallContext& cx, std::span<const Value> args) {
    Instant at;
    if (args.empty()) at = wall_clock_now();
    else if (args[0].is_number()) at = instant_or_now(args[0].as_number());
    else return kind_error("'format_iso8601_utc' memerlukan angka epoch detik", args[0], cx.span);
    return Value::text(utc_seconds_text(at) + "Z");
}

// --- daylight saving and leap smearing -----------------------------------------------

struct DstRule {
    bool (*applies)(std::string_view lower);
    bool (*active_in)(unsigned month);
    std::string_view season_active;
    std::string_view season_standard;
    std::string_view transitions;
};

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The first rule whose test matches the lower-cased zone text decides.
const DstRule kDstRules[] = {
    {[](std::string_view z) {
         return contains(z, "york") || contains(z, "america") || (contains(z, "us") && !contains(z, "australia"));
     },
     [](unsigned m) { return m >= 3 && m <= 10; }, "Daylight Saving Time (EDT/CDT/PDT)",
     "Standard Time (EST/CST/PST)", "Gap 02:00 -> 03:00 (Maret) | Overlap 02:00 -> 01:00 (November)"},
    {[](std::string_view z) {
         return contains(z, "london") || contains(z, "paris") || contains(z, "berlin") || contains(z, "europe");
     },
     [](unsigned m) { return m >= 4 && m <= 9; }, "British Summer Time (BST) / Central European Summer Time (CEST)",
     "Greenwich Mean Time (GMT) / Central European Time (CET)",
     "Gap 01:00 -> 02:00 (Maret) | Overlap 02:00 -> 01:00 (Oktober)"},
    {[](std::string_view z) { return contains(z, "sydney") || contains(z, "australia"); },
     [](unsigned m) { return m <= 3 || m >= 10; }, "Australian Eastern Daylight Time (AEDT)",
     "Australian Eastern Standard Time (AEST)", "Gap 02:00 -> 03:00 (Oktober) | Overlap 03:00 -> 02:00 (April)"},
};

EvalResult cek_status_dst(CallContext& cx, std::span<const Value> args) {
    std::string zone = "America/New_York";
    if (!args.empty()) {
        if (!args[0].is_text())
            return kind_error("'cek_status_dst' memerlukan teks nama zona/kota", args[0], cx.span);
        zone = args[0].as_text();
    }
    Instant at = wall_clock_now();
    if (args.size() >= 2) {
        if (args[1].is_number()) {
            at = instant_or_now(args[1].as_number());
        } else if (args[1].is_text()) {
            if (std::optional<ParsedDateTime> p = parse_rfc3339(args[1].as_text())) at = instant_of(*p, p->offset_seconds);
        }
    }
    unsigned month = civil_at_offset(at, 0).month;
    std::string lower = lower_case_unicode(zone);
    bool active = false;
    std::string_view season = "Tidak Menerapkan DST (Waktu Standar Tetap)";
    std::string_view transitions = "Zona Khatulistiwa/Tropis bebas komplikasi Gap dan Overlap jam";
    for (const DstRule& rule : kDstRules) {
        if (!rule.applies(lower)) continue;
        active = rule.active_in(month);
        season = active ? rule.season_active : rule.season_standard;
        transitions = rule.transitions;
        break;
    }
    ValueMap m;
    m.insert_or_assign("zona", Value::text(zone));
    m.insert_or_assign("status_dst_aktif", Value::boolean(active));
    m.insert_or_assign("nama_musim", Value::text(season));
    m.insert_or_assign("mekanisme_gap_overlap", Value::text(transitions));
    m.insert_or_assign("waktu_pemeriksaan", Value::text(utc_seconds_text(at) + "Z"));
    return Value::map(std::move(m));
}

EvalResult simulasi_leap_smearing(CallContext& cx, std::span<const Value> args) {
    double hours = !args.empty() && args[0].is_number() ? args[0].as_number() : 24;
    double window = hours * 3600;
    ValueMap m;
    m.insert_or_assign("metode", Value::text("Linear Leap Smearing (Standar Google / AWS / NTP)"));
    m.insert_or_assign("jendela_smear_jam", Value::number(hours));
    m.insert_or_assign("total_detik_jendela", Value::number(window));
    m.insert_or_assign("penyesuaian_per_detik_ppm", Value::number(1e6 / window));
    m.insert_or_assign("keamanan_transaksi",
                       Value::text("Mencegah detik berulang (23:59:60) atau jam mundur yang merusak database & bursa "
                                   "finansial"));
    return Value::map(std::move(m));
}

// --- zones -------------------------------------------------------------------

EvalResult waktu_sekarang(CallContext& cx, std::span<const Value> args) {
    if (args.empty()) return zone_record_now("WIB");
    if (!args[0].is_text()) return kind_error("'waktu_dunia' memerlukan teks nama zona/kota", args[0], cx.span);
    return zone_record_now(args[0].as_text());
}

EvalResult daftar_zona_waktu_dunia(CallContext& cx, std::span<const Value>) {
    std::vector<Value> rows;
    rows.reserve(zone_listing().size());
    for (const ZoneListingRow& row : zone_listing()) {
        ValueMap m;
        m.insert_or_assign("id", Value::text(row.id));
        m.insert_or_assign("singkatan", Value::text(row.abbreviation));
        m.insert_or_assign("deskripsi", Value::text(row.description));
        m.insert_or_assign("utc_offset_jam", Value::number(row.offset_hours));
        m.insert_or_assign("utc_offset_teks", Value::text(row.offset_text));
        m.insert_or_assign("wilayah", Value::text(row.region));
        rows.push_back(Value::map(std::move(m)));
    }
    return Value::list(std::move(rows));
}

EvalResult konversi_waktu_dunia(CallContext& cx, std::span<const Value> args) {
    const Value& when = args[0];
    if (!args[1].is_text())
        return kind_error("'konversi_waktu_dunia' argumen zona_asal memerlukan teks", args[1], cx.span);
    if (!args[2].is_text())
        return kind_error("'konversi_waktu_dunia' argumen zona_tujuan memerlukan teks", args[2], cx.span);
    if (!when.is_number() && !when.is_text())
        return kind_error("'konversi_waktu_dunia' argumen waktu memerlukan angka epoch atau teks ISO", when, cx.span);
    const TimeZoneInfo& from = resolve_time_zone(args[1].as_text());
    const TimeZoneInfo& to = resolve_time_zone(args[2].as_text());
    Instant at;
    if (when.is_number()) {
        at = instant_or_now(when.as_number());
    } else if (std::optional<ParsedDateTime> p = parse_rfc3339(when.as_text())) {
        at = instant_of(*p, p->offset_seconds);
    } else if (std::optional<ParsedDateTime> plain = parse_plain_date_time(when.as_text())) {
        // A wall time without offset is read in the source zone.
        at = instant_of(*plain, usable_offset_seconds(from.offset_seconds));
    } else {
        at = wall_clock_now();
    }
    if (!seconds_in_calendar(at.seconds)) at = wall_clock_now();
    return local_time_record(at, to, to.offset_hours);
}

EvalResult hitung_selisih_waktu_zona(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text())
        return kind_error("'hitung_selisih_waktu_zona' argumen zona_a memerlukan teks", args[0], cx.span);
    if (!args[1].is_text())
        return kind_error("'hitung_selisih_waktu_zona' argumen zona_b memerlukan teks", args[1], cx.span);
    const TimeZoneInfo& a = resolve_time_zone(args[0].as_text());
    const TimeZoneInfo& b = resolve_time_zone(args[1].as_text());
    double x = a.offset_hours - b.offset_hours;
    std::string note;
    if (x > 0)
        note = fmt::format("{} lebih cepat {} jam dari {}", a.abbreviation, number_to_display_string(x), b.abbreviation);
    else if (x < 0)
        note = fmt::format("{} lebih lambat {} jam dari {}", a.abbreviation, number_to_display_string(-x),
                           b.abbreviation);
    else
        note = fmt::format("{} dan {} berada di zona waktu yang sama", a.abbreviation, b.abbreviation);
    ValueMap m;
    m.insert_or_assign("zona_a", Value::text(a.abbreviation));
    m.insert_or_assign("zona_b", Value::text(b.abbreviation));
    m.insert_or_assign("selisih_jam", Value::number(x));
    m.insert_or_assign("keterangan", Value::text(note));
    return Value::map(std::move(m));
}

EvalResult format_waktu_zona(CallContext& cx, std::span<const Value> args) {
    if (args.size() < 2) return runtime_err("Fungsi 'format_waktu_zona' memerlukan (epoch, pola, opsional_zona)", cx.span);
    Instant at = args[0].is_number() ? instant_or_now(args[0].as_number()) : wall_clock_now();
    std::string_view pattern = args[1].is_text() ? std::string_view(args[1].as_text()) : "%Y-%m-%d %H:%M:%S";
    std::string_view name = args.size() >= 3 && args[2].is_text() ? std::string_view(args[2].as_text()) : "WIB";
    const TimeZoneInfo& zone = resolve_time_zone(name);
    RenderedPattern rendered = format_time_pattern(pattern, at, zone.offset_seconds, kMaxTextBytes);
    if (rendered.outcome == RenderedPattern::Malformed)
        return runtime_err(fmt::format("Pola format waktu tidak valid: '{}'", pattern), cx.span);
    if (rendered.outcome == RenderedPattern::TooLarge) return runtime_err(kTooLargeMessage, cx.span);
    // A "%Z" left after rendering (written "%%Z") names the zone by its
    // abbreviation, which may be longer than the two bytes it replaces.
    std::string out;
    std::string_view rest = rendered.text;
    for (size_t at_z; (at_z = rest.find("%Z")) != std::string_view::npos; rest.remove_prefix(at_z + 2)) {
        out.append(rest.substr(0, at_z));
        out.append(zone.abbreviation);
        if (out.size() > kMaxTextBytes) return runtime_err(kTooLargeMessage, cx.span);
    }
    if (rest.size() > kMaxTextBytes - out.size()) return runtime_err(kTooLargeMessage, cx.span);
    out.append(rest);
    return Value::text(std::move(out));
}

EvalResult jam_dunia_multi_kota(CallContext& cx, std::span<const Value> args) {
    static constexpr std::string_view kAllCities[] = {"Jakarta", "Makassar", "Jayapura", "Singapura",
                                                      "Tokyo",   "Mekkah",   "London",   "Paris",
                                                      "New_York", "Los_Angeles", "Sydney"};
    static constexpr std::string_view kFewCities[] = {"Jakarta", "Makassar", "Jayapura", "Tokyo", "London", "New_York"};
    std::vector<std::string_view> cities;
    if (args.empty()) {
        cities.assign(std::begin(kAllCities), std::end(kAllCities));
    } else if (args[0].is_list()) {
        for (const Value& item : args[0].as_list())
            if (item.is_text()) cities.push_back(item.as_text());
    } else {
        cities.assign(std::begin(kFewCities), std::end(kFewCities));
    }
    Instant now = wall_clock_now();
    std::vector<Value> records;
    records.reserve(cities.size());
    for (std::string_view city : cities) {
        const TimeZoneInfo& zone = resolve_time_zone(city);
        records.push_back(local_time_record(now, zone, zone.offset_hours));
    }
    return Value::list(std::move(records));
}

// --- sleeping ------------------------------------------------------------------

EvalResult tunggu(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_number()) return runtime_err("Fungsi 'tunggu' memerlukan waktu dalam milidetik (angka)", cx.span);
    double ms = args[0].as_number();
    if (ms < 0) return runtime_err("Waktu tunggu tidak boleh negatif", cx.span);
    SleepSpan wait = sleep_span_from_ms(ms);
    if (wait.seconds == 0 && wait.nanos == 0) return Value::nihil();
    // At most about 1.8e16 seconds, which time_t holds; the kernel caps a
    // sleep that long by itself.
    timespec left{static_cast<time_t>(wait.seconds), static_cast<long>(wait.nanos)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return Value::nihil();
}

constexpr BuiltinRow kTimeRows[] = {
    {"waktu", 0, waktu},
    {"waktu_utc", 0, waktu},
    {"waktu_utc_ms", 0, waktu_utc_ms},
    {"waktu_monotonik_ns", 0, waktu_monotonik_ns},
    {"waktu_monotonik_ms", 0, waktu_monotonik_ms},
    {"durasi_monotonik", 1, durasi_monotonik},
    {"urai_iso8601", 1, urai_iso8601},
    {"format_iso8601_utc", kAnyArity, format_iso8601_utc},
    {"cek_status_dst", kAnyArity, cek_status_dst},
    {"simulasi_leap_smearing", kAnyArity, simulasi_leap_smearing},
    {"waktu_dunia", kAnyArity, waktu_sekarang},
    {"waktu_sekarang", kAnyArity, waktu_sekarang},
    {"daftar_zona_waktu_dunia", 0, daftar_zona_waktu_dunia},
    {"konversi_waktu_dunia", 3, konversi_waktu_dunia},
    {"hitung_selisih_waktu_zona", 2, hitung_selisih_waktu_zona},
    {"format_waktu_zona", kAnyArity, format_waktu_zona},
    {"jam_dunia_multi_kota", kAnyArity, jam_dunia_multi_kota},
    {"tunggu", 1, tunggu},
    {"tidur", 1, tunggu},
};

}  // namespace

EvalResult waktu_utc_ms(CallContext& cx, std::span<const Value>) {
    Instant now = wall_clock_now();
    if (now.seconds < 0) return Value::number(0);
    return Value::number(static_cast<double>(now.seconds) * 1000 + now.nanos / 1'000'000);
}

SleepSpan sleep_span_from_ms(double ms) {
    uint64_t count = to_address(ms);
    return SleepSpan{count / 1000, static_cast<uint32_t>(count % 1000 * 1'000'000)};
}

std::span<const BuiltinRow> time_builtin_rows() { return kTimeRows; }

void register_time_builtins(BuiltinTable& t) { register_builtins(t, kTimeRows); }

}  // namespace tarvo
