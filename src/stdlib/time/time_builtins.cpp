// The time module: clocks, sleeping and zone-aware date records.  The ISO
// 8601, daylight-saving, leap-smearing and zone-listing names belong to the
// world clock (world_clock.cpp).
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

// Indexed by `iso_weekday - 1`, so ISO weekday 1 (Monday) maps to the first entry and 7 (Sunday)
// to the last.
constexpr std::string_view kWeekdayNames[] = {"Senin", "Selasa", "Rabu", "Kamis", "Jumat", "Sabtu", "Minggu"};
// Indexed by `month - 1`: month 1 gives the first name and 12 the last.
constexpr std::string_view kMonthNames[] = {"Januari", "Februari", "Maret",     "April",   "Mei",      "Juni",
                                            "Juli",    "Agustus",  "September", "Oktober", "November", "Desember"};

// The monotonic base of `waktu_monotonik_ms`, fixed by its first call in the
// process.
std::chrono::steady_clock::time_point monotonic_base() {
    // A function-local static is initialised once, on the first call, so that call measures about
    // 0 ns and every later call measures from the same point.
    static const std::chrono::steady_clock::time_point base = wait_clock_now();
    return base;
}

// "'<name> ...' memerlukan ..., ditemukan '<kind>'".
ErrValue<ControlFlow> kind_error(std::string_view head, const Value& found, Span span) {
    return runtime_err(fmt::format("{}, ditemukan '{}'", head, value_type_name(found)), span);
}

// The epoch instant of an `angka`, or now when its day is not in the calendar.
Instant instant_or_now(double epoch_seconds) {
    // An epoch number outside the calendar does not fail: it falls back to the current wall-clock
    // instant.
    std::optional<Instant> at = instant_from_epoch_number(epoch_seconds);
    return at ? *at : wall_clock_now();
}

// The civil fields come from `zone.offset_seconds`, while the offset text and `utc_offset_jam`
// come from the separate `offset_hours` argument; callers pass `zone.offset_hours` so that both
// agree.
Value local_time_record(Instant at, const TimeZoneInfo& zone, double offset_hours) {
    CivilDateTime c = civil_at_offset(at, zone.offset_seconds);
    std::string offset_text = offset_text_from_hours(offset_hours);
    // Padded to at least four digits with the sign kept in front, so year 5 renders as "0005".
    std::string year = zero_padded(c.year, 4);
    std::string_view weekday = kWeekdayNames[c.iso_weekday - 1];
    std::string_view month = kMonthNames[c.month - 1];
    // Maps the 24-hour clock onto 1..12: hour 0 gives 12, 12 gives 12 and 13 gives 1.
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
    // This holds the UTC whole seconds of the instant, not the local time, so it has the same
    // value in every zone.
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
    // Resolution never fails: a name that matches no key gives the Asia/Jakarta zone.
    const TimeZoneInfo& zone = resolve_time_zone(name);
    return local_time_record(wall_clock_now(), zone, zone.offset_hours);
}

// --- clocks --------------------------------------------------------------------

EvalResult waktu(CallContext& cx, std::span<const Value>) {
    Instant now = wall_clock_now();
    // A clock set before 1970 yields a negative instant, and that is reported as 0 rather than as
    // a negative time.
    if (now.seconds < 0) return Value::number(0);
    return Value::number(static_cast<double>(now.seconds) + now.nanos / 1e9);
}

EvalResult waktu_monotonik_ms(CallContext& cx, std::span<const Value>) {
    int64_t ns = monotonic_nanos_since(monotonic_base());
    // Whole seconds and the nanosecond remainder are converted to double separately, so each part
    // stays exact before they are combined; for example, 1'500'000'000 ns becomes 1 + 0.5, which
    // gives 1500 ms.
    return Value::number((static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9) *
                         1000);
}

// --- zones -------------------------------------------------------------------

EvalResult waktu_sekarang(CallContext& cx, std::span<const Value> args) {
    // With no argument the call falls back to "WIB", which resolves to Asia/Jakarta.
    if (args.empty()) return zone_record_now("WIB");
    if (!args[0].is_text()) return kind_error("'waktu_dunia' memerlukan teks nama zona/kota", args[0], cx.span);
    return zone_record_now(args[0].as_text());
}

EvalResult format_waktu_zona(CallContext& cx, std::span<const Value> args) {
    if (args.size() < 2) return runtime_err("Fungsi 'format_waktu_zona' memerlukan (epoch, pola, opsional_zona)", cx.span);
    // A non-number epoch means now, and an epoch whose day lies outside the calendar also means
    // now, through `instant_or_now`.
    Instant at = args[0].is_number() ? instant_or_now(args[0].as_number()) : wall_clock_now();
    std::string_view pattern = args[1].is_text() ? std::string_view(args[1].as_text()) : "%Y-%m-%d %H:%M:%S";
    std::string_view name = args.size() >= 3 && args[2].is_text() ? std::string_view(args[2].as_text()) : "WIB";
    const TimeZoneInfo& zone = resolve_time_zone(name);
    // The pattern is rendered against `zone.offset_seconds`, capped at `kMaxTextBytes`; the two
    // failure outcomes are turned into script errors below.
    RenderedPattern rendered = format_time_pattern(pattern, at, zone.offset_seconds, kMaxTextBytes);
    if (rendered.outcome == RenderedPattern::Malformed)
        return runtime_err(fmt::format("Pola format waktu tidak valid: '{}'", pattern), cx.span);
    if (rendered.outcome == RenderedPattern::TooLarge) return runtime_err(kTooLargeMessage, cx.span);
    // A "%Z" left after rendering (written "%%Z") names the zone by its
    // abbreviation, which may be longer than the two bytes it replaces.
    std::string out;
    std::string_view rest = rendered.text;
    // Each pass appends the text before a "%Z" and then the abbreviation, and drops the two
    // matched bytes from `rest`. For example, "a%Zb" in WIB becomes "aWIBb". The appended
    // abbreviation goes into `out`, not `rest`, so it is never scanned again.
    for (size_t at_z; (at_z = rest.find("%Z")) != std::string_view::npos; rest.remove_prefix(at_z + 2)) {
        out.append(rest.substr(0, at_z));
        out.append(zone.abbreviation);
        // Checking after every replacement keeps `out.size()` at most `kMaxTextBytes`, which the
        // subtraction on the next check relies on so that it does not wrap.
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
    // These views point into the argument texts and the static name tables, which outlive this
    // call.
    std::vector<std::string_view> cities;
    if (args.empty()) {
        // With no argument all eleven cities are used; a list contributes only its text items, and
        // an empty list gives an empty result; any other argument selects the six-city set.
        cities.assign(std::begin(kAllCities), std::end(kAllCities));
    } else if (args[0].is_list()) {
        for (const Value& item : args[0].as_list())
            if (item.is_text()) cities.push_back(item.as_text());
    } else {
        cities.assign(std::begin(kFewCities), std::end(kFewCities));
    }
    // A single reading serves every record, so all the cities describe the same instant.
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
    // NaN passes this check; `sleep_span_from_ms` turns it into a zero span, which returns at
    // once.
    if (ms < 0) return runtime_err("Waktu tunggu tidak boleh negatif", cx.span);
    SleepSpan wait = sleep_span_from_ms(ms);
    // A zero span returns without making a system call.
    if (wait.seconds == 0 && wait.nanos == 0) return Value::nihil();
    // At most about 1.8e16 seconds, which time_t holds; the kernel caps a
    // sleep that long by itself.
    timespec left{static_cast<time_t>(wait.seconds), static_cast<long>(wait.nanos)};
    // When interrupted by a signal, `nanosleep` writes the unslept remainder back into `left`, so
    // the loop resumes with what is left instead of restarting the full wait; any other error ends
    // the wait.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return Value::nihil();
}

// "tidur" is a second name for the same handler as "tunggu", with the same arity of one.
constexpr BuiltinRow kTimeRows[] = {
    {"waktu", 0, waktu},
    {"waktu_monotonik_ms", 0, waktu_monotonik_ms},
    {"waktu_sekarang", kAnyArity, waktu_sekarang},
    {"format_waktu_zona", kAnyArity, format_waktu_zona},
    {"jam_dunia_multi_kota", kAnyArity, jam_dunia_multi_kota},
    {"tunggu", 1, tunggu},
    {"tidur", 1, tunggu},
};

constexpr std::string_view kTimeNames[] = {"time", "waktu"};
constexpr std::string_view kTimeMembers[] = {"format_waktu", "tidur", "waktu_ms", "waktu_ns", "waktu_sekarang"};
constexpr ImportModule kTimeImports[] = {{kTimeNames, kTimeMembers, {}, {}}};

}  // namespace

SleepSpan sleep_span_from_ms(double ms) {
    // Per the header, NaN gives 0, the fraction is dropped and oversized counts are clamped. For
    // example, 1500.7 ms becomes a count of 1500, which is 1 second and 500'000'000 ns.
    uint64_t count = to_address(ms);
    // Because `count % 1000` is at most 999, the nanoseconds are at most 999'000'000, which fits
    // in `uint32_t`.
    return SleepSpan{count / 1000, static_cast<uint32_t>(count % 1000 * 1'000'000)};
}

constexpr ModuleDef kTimeModule{.name = "time", .builtins = kTimeRows, .imports = kTimeImports};

}  // namespace tarvo
