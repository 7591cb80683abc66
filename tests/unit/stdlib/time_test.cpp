// The time module, its zone table and the world clock, called through their
// handlers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/builtin.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/registrar.hpp"
#include "stdlib/time/civil_time.hpp"
#include "stdlib/time/time_builtins.hpp"
#include "stdlib/time/timezone_table.hpp"

using namespace tarvo;

namespace {

// Every handler in this file is called at this span, and error_of expects errors to report exactly
// this line and column.
constexpr Span kCall{4, 9};

// Finds a module row by a linear scan of its name. An absent name records a failure and returns a
// static row bound to placeholder_builtin, so the caller still gets a callable row.
const BuiltinRow& row_in(std::span<const BuiltinRow> rows, std::string_view name) {
    for (const BuiltinRow& r : rows)
        if (r.name == name) return r;
    ADD_FAILURE() << name << " tidak ada di tabel";
    static const BuiltinRow none{"", 0, placeholder_builtin};
    return none;
}

EvalResult call_rows(std::span<const BuiltinRow> rows, std::string_view name, std::vector<Value> args) {
    const BuiltinRow& r = row_in(rows, name);
    // Rows declared kAnyArity accept any argument count. Other rows have the count checked first,
    // and a mismatch records a failure but still runs the handler.
    if (r.arity != kAnyArity) {
        EXPECT_EQ(static_cast<size_t>(r.arity), args.size()) << name;
    }
    CallContext cx(kCall);
    return r.handler(cx, args);
}
// Calls rows straight from the time module's table, bypassing the runtime's registry; world_call
// does the same for the world clock module.
EvalResult time_call(std::string_view name, std::vector<Value> args = {}) {
    return call_rows(kTimeModule.builtins, name, std::move(args));
}
EvalResult world_call(std::string_view name, std::vector<Value> args = {}) {
    return call_rows(kWorldClockModule.builtins, name, std::move(args));
}

Value txt(const std::string& s) { return Value::text(s); }
// Short constructors for text and number arguments.
Value num(double d) { return Value::number(d); }

// An error result records a failure showing the control-flow error and gives nihil, so later
// checks fail instead of reading a missing value.
Value ok(const EvalResult& r) {
    if (r.is_err()) {
        ADD_FAILURE() << control_flow_display_fmt(r.error());
        return Value::nihil();
    }
    return r.value();
}

// The error's message, checking that it is a Runtime error at the call.
std::string error_of(const EvalResult& r) {
    // A success comes back as a bracketed marker text, which can never equal an expected error
    // message.
    if (r.is_ok()) return "<ok " + value_to_display_string(r.value()) + ">";
    EXPECT_TRUE(r.error().is_runtime());
    EXPECT_EQ(r.error().baris(), kCall.line);
    EXPECT_EQ(r.error().kolom(), kCall.column);
    return r.error().pesan();
}

// Returns the value stored at key. If the value is not a map or has no such key, it records a
// failure and returns nihil.
Value field(const Value& map, const std::string& key) {
    if (!map.is_map()) {
        ADD_FAILURE() << "bukan kamus: " << value_to_display_string(map);
        return Value::nihil();
    }
    auto it = map.as_map().find(key);
    if (it == map.as_map().end()) {
        ADD_FAILURE() << "kunci hilang: " << key;
        return Value::nihil();
    }
    return it->second;
}
std::string text_field(const Value& map, const std::string& key) {
    Value v = field(map, key);
    // A value that is not text is wrapped in angle brackets, so it cannot equal any expected text.
    return v.is_text() ? std::string(v.as_text()) : "<" + value_to_display_string(v) + ">";
}
double number_field(const Value& map, const std::string& key) {
    Value v = field(map, key);
    EXPECT_TRUE(v.is_number()) << key;
    // A missing or non-number field gives NaN, which compares unequal to every expected number.
    return v.is_number() ? v.as_number() : std::nan("");
}
std::vector<std::string> keys_of(const Value& map) {
    std::vector<std::string> keys;
    // Keys are collected in the map's own iteration order, which the record tests compare against
    // fixed lists.
    for (const auto& [k, v] : map.as_map()) keys.push_back(k);
    return keys;
}

}  // namespace

// --- zone table ------------------------------------------------------------------

TEST(TimeZoneTable, ResolvesNamesInTheirWrittenForms) {
    struct Case {
        const char* name;
        const char* id;
        const char* abbreviation;
        double hours;
        int32_t seconds;
    };
    // Lookup ignores case and treats a space, a hyphen and an underscore alike, as the three Hong
    // Kong forms show. Entries carry their standard-time abbreviation and offset, so EDT resolves
    // to the EST entry and BST to GMT. "cst" alone is not a known name, unlike cst_us and
    // cst_asia. Empty text, a leading space and the accented São Paulo all fall back to
    // Asia/Jakarta.
    const Case cases[] = {
        {"WIB", "Asia/Jakarta", "WIB", 7, 25200},
        {"wib", "Asia/Jakarta", "WIB", 7, 25200},
        {"JAKARTA", "Asia/Jakarta", "WIB", 7, 25200},
        {"Asia/Jakarta", "Asia/Jakarta", "WIB", 7, 25200},
        {"jawa", "Asia/Jakarta", "WIB", 7, 25200},
        {"cst", "Asia/Jakarta", "WIB", 7, 25200},
        {"", "Asia/Jakarta", "WIB", 7, 25200},
        {" Tokyo", "Asia/Jakarta", "WIB", 7, 25200},
        {"Tokyo", "Asia/Tokyo", "JST", 9, 32400},
        {"Hong Kong", "Asia/Shanghai", "CST", 8, 28800},
        {"hong-kong", "Asia/Shanghai", "CST", 8, 28800},
        {"HONG_KONG", "Asia/Shanghai", "CST", 8, 28800},
        {"Asia/Hong Kong", "Asia/Shanghai", "CST", 8, 28800},
        {"New York", "America/New_York", "EST", -5, -18000},
        {"new-york", "America/New_York", "EST", -5, -18000},
        {"NY", "America/New_York", "EST", -5, -18000},
        {"EDT", "America/New_York", "EST", -5, -18000},
        {"America/New York", "America/New_York", "EST", -5, -18000},
        {"UTC", "Europe/London", "GMT", 0, 0},
        {"GMT", "Europe/London", "GMT", 0, 0},
        {"BST", "Europe/London", "GMT", 0, 0},
        {"UK", "Europe/London", "GMT", 0, 0},
        {"Europe/Berlin", "Europe/Paris", "CET", 1, 3600},
        {"Roma", "Europe/Paris", "CET", 1, 3600},
        {"India", "Asia/Kolkata", "IST", 5.5, 19800},
        {"Mumbai", "Asia/Kolkata", "IST", 5.5, 19800},
        {"Asia/Kolkata", "Asia/Kolkata", "IST", 5.5, 19800},
        {"São Paulo", "Asia/Jakarta", "WIB", 7, 25200},
        {"Sao Paulo", "America/Sao_Paulo", "BRT", -3, -10800},
        {"sao-paulo", "America/Sao_Paulo", "BRT", -3, -10800},
        {"cst_us", "America/Chicago", "CST", -6, -21600},
        {"cst_asia", "Asia/Shanghai", "CST", 8, 28800},
        {"Pacific/Auckland", "Pacific/Auckland", "NZST", 12, 43200},
        {"HAWAII", "Pacific/Honolulu", "HST", -10, -36000},
        // Full Unicode lower-casing: KELVIN SIGN becomes "k".
        {"\u212Aorea", "Asia/Seoul", "KST", 9, 32400},
    };
    for (const Case& c : cases) {
        const TimeZoneInfo& z = resolve_time_zone(c.name);
        EXPECT_EQ(z.id, c.id) << c.name;
        EXPECT_EQ(z.abbreviation, c.abbreviation) << c.name;
        // offset_hours can be fractional: India's 19800 seconds is 5.5 hours.
        EXPECT_EQ(z.offset_hours, c.hours) << c.name;
        EXPECT_EQ(z.offset_seconds, c.seconds) << c.name;
    }
    EXPECT_EQ(resolve_time_zone("Tokyo").description, "Tokyo (Japan Standard Time)");
    // A 100000-character name still resolves, to the fallback zone.
    EXPECT_EQ(resolve_time_zone(std::string(100000, 'A')).id, "Asia/Jakarta");
}

// --- registration ------------------------------------------------------------------

TEST(TimeRegistration, EveryRowIsBoundToItsOwnHandler) {
    // Each row of both modules must be registered under its own name with the identical handler
    // pointer. A kAnyArity row must show up as a std::nullopt arity.
    for (const ModuleDef* module : {&kTimeModule, &kWorldClockModule}) {
        for (const BuiltinRow& r : module->builtins) {
            const Value* v = process_runtime().builtins().lookup(intern(r.name));
            ASSERT_NE(v, nullptr) << r.name;
            EXPECT_EQ(v->as_builtin().handler, r.handler) << r.name;
            std::optional<uint32_t> arity;
            if (r.arity != kAnyArity) arity = static_cast<uint32_t>(r.arity);
            EXPECT_EQ(v->as_builtin().arity, arity) << r.name;
        }
    }
    // waktu_sekarang is called elsewhere both with and without a zone name, so it is registered
    // with any arity, while waktu_dunia takes exactly one argument.
    EXPECT_EQ(process_runtime().builtins().lookup(intern("waktu_sekarang"))->as_builtin().arity, std::nullopt);
    EXPECT_EQ(process_runtime().builtins().lookup(intern("waktu_dunia"))->as_builtin().arity,
              std::optional<uint32_t>(1));
}

// --- clocks -----------------------------------------------------------------------

TEST(TimeClocks, WallClockReadingsAgree) {
    // waktu gives seconds and waktu_utc_ms gives milliseconds, while waktu_utc must be a whole
    // number. All three must agree within 5 seconds, and 1.7e9 rules out a reading near zero.
    double seconds = ok(time_call("waktu")).as_number();
    double millis = ok(world_call("waktu_utc_ms")).as_number();
    EXPECT_GT(seconds, 1.7e9);
    EXPECT_NEAR(millis / 1000, seconds, 5);
    EXPECT_EQ(millis, std::floor(millis));
    double whole = ok(world_call("waktu_utc")).as_number();
    EXPECT_EQ(whole, std::floor(whole));
    EXPECT_NEAR(whole, seconds, 5);
}

TEST(TimeClocks, MonotonicReadingsNeverDecrease) {
    // Two successive monotonic readings must not go backwards, on either the millisecond or the
    // nanosecond clock.
    double a = ok(time_call("waktu_monotonik_ms")).as_number();
    double b = ok(time_call("waktu_monotonik_ms")).as_number();
    EXPECT_GE(a, 0);
    EXPECT_LE(a, b);
    double wa = ok(world_call("waktu_monotonik_ns")).as_number();
    EXPECT_LE(wa, ok(world_call("waktu_monotonik_ns")).as_number());
}

// --- records of the current instant ----------------------------------------------------

TEST(TimeZonesNow, CurrentRecordOfANamedZone) {
    Value wib = ok(time_call("waktu_sekarang"));
    // The record's keys must come in exactly this order.
    EXPECT_EQ(keys_of(wib), (std::vector<std::string>{"nama_zona", "singkatan", "deskripsi", "utc_offset_jam",
                                                      "utc_offset_teks", "tahun", "bulan", "hari", "nama_hari",
                                                      "nama_bulan", "jam", "menit", "detik", "epoch_detik",
                                                      "format_iso", "format_lengkap", "format_12jam"}));
    EXPECT_EQ(text_field(wib, "nama_zona"), "Asia/Jakarta");
    EXPECT_EQ(text_field(wib, "singkatan"), "WIB");
    EXPECT_EQ(number_field(wib, "utc_offset_jam"), 7);
    EXPECT_EQ(text_field(wib, "utc_offset_teks"), "+07:00");
    EXPECT_NEAR(number_field(wib, "epoch_detik"), ok(time_call("waktu")).as_number(), 5);

    // An unknown zone name falls back to Asia/Jakarta instead of failing.
    EXPECT_EQ(text_field(ok(time_call("waktu_sekarang", {txt("Mars")})), "nama_zona"), "Asia/Jakarta");
    Value india = ok(time_call("waktu_sekarang", {txt("India")}));
    EXPECT_EQ(text_field(india, "utc_offset_teks"), "+05:30");
    std::string iso = text_field(india, "format_iso");
    // The ISO text ends with the zone's offset, so India's ends in +05:30.
    EXPECT_EQ(iso.substr(iso.size() - 6), "+05:30");
    // A zone given as anything but text is refused with a message naming the given type, angka for
    // a number and daftar for a list.
    EXPECT_EQ(error_of(time_call("waktu_sekarang", {num(5)})),
              "'waktu_dunia' memerlukan teks nama zona/kota, ditemukan 'angka'");
    EXPECT_EQ(error_of(time_call("waktu_sekarang", {Value::list()})),
              "'waktu_dunia' memerlukan teks nama zona/kota, ditemukan 'daftar'");
}

TEST(TimeZonesNow, MultiCityRecordsShareOneReading) {
    // Collects the nama_zona of each record in a result list.
    auto zones = [](const Value& list) {
        std::vector<std::string> ids;
        for (const Value& r : list.as_list()) ids.push_back(text_field(r, "nama_zona"));
        return ids;
    };
    Value all = ok(time_call("jam_dunia_multi_kota"));
    // With no argument, 11 records come back, with Asia/Singapore fourth and Australia/Sydney
    // last. Every record has the same epoch_detik, so one clock reading serves them all.
    ASSERT_EQ(all.as_list().size(), 11u);
    EXPECT_EQ(zones(all)[3], "Asia/Singapore");
    EXPECT_EQ(zones(all)[10], "Australia/Sydney");
    for (const Value& r : all.as_list())
        EXPECT_EQ(number_field(r, "epoch_detik"), number_field(all.as_list()[0], "epoch_detik"));
    // A non-list argument such as 1 gives this fixed set of six zones.
    EXPECT_EQ(zones(ok(time_call("jam_dunia_multi_kota", {num(1)}))),
              (std::vector<std::string>{"Asia/Jakarta", "Asia/Makassar", "Asia/Jayapura", "Asia/Tokyo",
                                        "Europe/London", "America/New_York"}));
    // List items are taken one by one. Texts resolve as zone names, with Atlantis falling back to
    // Asia/Jakarta, and the number 3 is skipped, so four items give three records. An empty list
    // gives no records.
    EXPECT_EQ(zones(ok(time_call("jam_dunia_multi_kota", {Value::list({txt("Tokyo"), num(3), txt("Paris"),
                                                                        txt("Atlantis")})}))),
              (std::vector<std::string>{"Asia/Tokyo", "Europe/Paris", "Asia/Jakarta"}));
    EXPECT_TRUE(ok(time_call("jam_dunia_multi_kota", {Value::list()})).as_list().empty());
}

// --- pattern rendering -----------------------------------------------------------------

TEST(TimeFormat, PatternsRenderAtTheZonesOffset) {
    struct Case {
        std::vector<Value> args;
        const char* expected;
    };
    // Without a zone, epoch 0 renders at +7 hours as 07:00. At 1234567890 UTC, the date is
    // 2009-02-13 23:31:30, day 044, a Friday, so %u and %w are 5. At WIB the same instant is
    // 06:31:30 on the 14th, giving %I 06, %l " 6" and %e 14. The - flag drops padding (%-j 45), _
    // pads with a space and 0 with a zero. A zone that is not text, here 3, keeps the default
    // offset. -62167219201 is one second before year 0 begins and 253402300800 is the first second
    // after 9999.
    const Case cases[] = {
        {{num(0), txt("%Y-%m-%d %H:%M:%S")}, "1970-01-01 07:00:00"},
        {{num(0), txt("%H:%M"), txt("utc")}, "00:00"},
        {{num(0), txt("%H %%Z"), txt("Tokyo")}, "09 JST"},
        {{num(-1), txt("%Y-%m-%d %H:%M:%S"), txt("London")}, "1969-12-31 23:59:59"},
        // A plain %Z is the numeric offset; only a %Z that survives rendering is the abbreviation.
        {{num(0), txt("%Z|%z|%:z"), txt("India")}, "+05:30|+0530|+05:30"},
        {{num(0), txt("%Z %z"), txt("Sao Paulo")}, "-03:00 -0300"},
        {{num(1234567890), txt("%a %A %b %h %B %j %u %w %s %C %y"), txt("UTC")},
         "Fri Friday Feb Feb February 044 5 5 1234567890 20 09"},
        {{num(1234567890), txt("%F %T %R %D %r|%c|%x %X"), txt("UTC")},
         "2009-02-13 23:31:30 23:31 02/13/09 11:31:30 PM|Fri Feb 13 23:31:30 2009|02/13/09 23:31:30"},
        {{num(1234567890), txt("%I %l %p %P %k %e"), txt("WIB")}, "06  6 AM am  6 14"},
        {{num(1234567890), txt("%-d/%-m/%Y %_H|%0e|%-j"), txt("WIB")}, "14/2/2009  6|14|45"},
        {{num(0), txt("a%%b%n%t\u00e9"), txt("UTC")}, "a%b\n\t\u00e9"},
        {{num(0), txt("")}, ""},
        // A pattern that is not text takes the default; NaN is the epoch 0.
        {{num(0), num(5)}, "1970-01-01 07:00:00"},
        {{num(std::nan("")), txt("%Y %H"), txt("UTC")}, "1970 00"},
        {{num(0), txt("%H"), num(3)}, "07"},
        // Years before 1 and after 9999.
        {{num(-62167219201), txt("%Y-%m-%d"), txt("UTC")}, "-0001-12-31"},
        {{num(-62135596801), txt("%Y-%m-%d"), txt("UTC")}, "0000-12-31"},
        {{num(253402300800), txt("%Y-%m-%d"), txt("UTC")}, "10000-01-01"},
    };
    for (const Case& c : cases) {
        Value out = ok(time_call("format_waktu_zona", c.args));
        ASSERT_TRUE(out.is_text());
        // A failing case is labelled with its pattern argument.
        EXPECT_EQ(out.as_text(), c.expected) << value_to_display_string(c.args[1]);
    }
}

TEST(TimeFormat, MalformedPatternsAndMissingArgumentsFail) {
    // Fewer than two arguments, including none, produce the usage message.
    EXPECT_EQ(error_of(time_call("format_waktu_zona", {num(0)})),
              "Fungsi 'format_waktu_zona' memerlukan (epoch, pola, opsional_zona)");
    EXPECT_EQ(error_of(time_call("format_waktu_zona", {})),
              "Fungsi 'format_waktu_zona' memerlukan (epoch, pola, opsional_zona)");
    // A trailing %, an unknown letter, a flag or colon with no valid letter after it, and a
    // non-ASCII character after % each make the pattern invalid. The message quotes the whole
    // pattern.
    for (const char* pattern : {"%", "abc %", "%Q", "%-", "%_", "%:x", "%:", "%E", "%\u00e9"}) {
        EXPECT_EQ(error_of(time_call("format_waktu_zona", {num(0), txt(pattern)})),
                  std::string("Pola format waktu tidak valid: '") + pattern + "'");
    }
}

// A two-byte specifier can render to two dozen bytes, so a pattern well below
// the text limit can render past it: the renderer stops at its bound.
TEST(TimeFormat, RenderingStopsAtItsByteBound) {
    // At offset 0, %c at the epoch renders 24 bytes, so "%c|%c" needs 24 + 1 + 24 = 49 bytes. It
    // fits a bound of 49 and is TooLarge at 48.
    const Instant epoch{0, 0};
    RenderedPattern fits = format_time_pattern("%c|%c", epoch, 0, 49);
    ASSERT_EQ(fits.outcome, RenderedPattern::Rendered);
    EXPECT_EQ(fits.text, "Thu Jan  1 00:00:00 1970|Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(format_time_pattern("%c|%c", epoch, 0, 48).outcome, RenderedPattern::TooLarge);
    // The 100 literal bytes already exceed the bound of 50 before %c is reached.
    EXPECT_EQ(format_time_pattern(std::string(100, 'x') + "%c", epoch, 0, 50).outcome, RenderedPattern::TooLarge);
    // A malformed pattern is reported as such while it is still within the bound.
    EXPECT_EQ(format_time_pattern("%c%Q", epoch, 0, 1000).outcome, RenderedPattern::Malformed);
}

TEST(TimeFormat, EpochsOutsideTheCalendarAndNonNumbersMeanNow) {
    // A nihil epoch means the current instant, and its year is the reference. Epochs too far out
    // for the calendar, including both infinities and 9.3e18, must render that same year.
    std::string year_now(ok(time_call("format_waktu_zona", {Value::nihil(), txt("%Y"), txt("UTC")})).as_text());
    EXPECT_GE(std::stoi(year_now), 2024);
    for (double far : {1e300, -1e300, std::numeric_limits<double>::infinity(), 9.3e18})
        EXPECT_EQ(ok(time_call("format_waktu_zona", {num(far), txt("%Y"), txt("UTC")})).as_text(), year_now) << far;
}

// --- sleeping ----------------------------------------------------------------------------

TEST(TimeSleep, ShortSleepsReturnNothingAndBadCountsFail) {
    // Zero, negative zero, less than a millisecond and NaN all return nihil without error from
    // both tunggu and tidur.
    for (double ms : {0.0, -0.0, 0.9, std::nan("")}) {
        EXPECT_TRUE(ok(time_call("tunggu", {num(ms)})).is_nihil()) << ms;
        EXPECT_TRUE(ok(time_call("tidur", {num(ms)})).is_nihil()) << ms;
    }
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ok(time_call("tunggu", {num(20)})).is_nihil());
    // A 20 ms wait must last at least 20 ms on the steady clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    // Any negative count, including negative infinity, is an error, while -0.0 above is accepted.
    EXPECT_EQ(error_of(time_call("tunggu", {num(-1)})), "Waktu tunggu tidak boleh negatif");
    EXPECT_EQ(error_of(time_call("tunggu", {num(-std::numeric_limits<double>::infinity())})),
              "Waktu tunggu tidak boleh negatif");
    // tidur's error for a text count names tunggu.
    EXPECT_EQ(error_of(time_call("tidur", {txt("1")})), "Fungsi 'tunggu' memerlukan waktu dalam milidetik (angka)");
}

TEST(TimeSleep, CountsAreClampedNotOverflowed) {
    // Milliseconds are split into whole seconds and leftover nanoseconds: 1500.7 ms gives 1 s and
    // 500000000 ns, dropping the sub-millisecond fraction. NaN gives zero. Counts beyond the
    // 64-bit range clamp to 18446744073709551615 ms, which is 18446744073709551 s and 615 ms.
    struct Case {
        double ms;
        uint64_t seconds;
        uint32_t nanos;
    };
    const Case cases[] = {
        {1500.7, 1, 500000000},
        {999, 0, 999000000},
        {std::nan(""), 0, 0},
        {1e300, 18446744073709551, 615000000},
        {std::numeric_limits<double>::infinity(), 18446744073709551, 615000000},
    };
    for (const Case& c : cases) {
        SleepSpan s = sleep_span_from_ms(c.ms);
        EXPECT_EQ(s.seconds, c.seconds) << c.ms;
        EXPECT_EQ(s.nanos, c.nanos) << c.ms;
    }
}

// --- the world clock's model ------------------------------------------------------------------

TEST(WorldClock, ReferenceMomentInAZone) {
    struct Case {
        Value zone;
        const char* full;
        const char* twelve;
        const char* offset;
        const char* name;
    };
    // waktu_dunia renders one fixed reference moment rather than the clock: 09:10:46 UTC on a
    // fixed day, shown at each zone's offset. A zone that is not text, such as 7, takes Jakarta.
    // Los_Angeles, NEW_YORK and Asia/Tokyo match, while "New York", Asia/Singapore and Mars fall
    // back to UTC.
    const Case cases[] = {
        {txt("Jakarta"), "2026-10-03 16:10:46", "04:10:46 PM", "UTC+07:00", "Waktu Indonesia Barat (WIB)"},
        {num(7), "2026-10-03 16:10:46", "04:10:46 PM", "UTC+07:00", "Waktu Indonesia Barat (WIB)"},
        {txt("Los_Angeles"), "2026-10-03 02:10:46", "02:10:46 AM", "UTC-07:00", "Pacific Daylight Time (PDT)"},
        {txt("Sydney"), "2026-10-03 20:10:46", "08:10:46 PM", "UTC+11:00",
         "Australian Eastern Daylight Time (AEDT)"},
        {txt("Mars"), "2026-10-03 09:10:46", "09:10:46 AM", "UTC+00:00", "Universal Coordinated Time (UTC)"},
        {txt("Mekkah"), "2026-10-03 12:10:46", "12:10:46 PM", "UTC+03:00", "Arabia Standard Time (AST)"},
        {txt("Asia/Tokyo"), "2026-10-03 18:10:46", "06:10:46 PM", "UTC+09:00", "Japan Standard Time (JST)"},
        {txt("New York"), "2026-10-03 09:10:46", "09:10:46 AM", "UTC+00:00", "Universal Coordinated Time (UTC)"},
        {txt("NEW_YORK"), "2026-10-03 05:10:46", "05:10:46 AM", "UTC-04:00", "Eastern Daylight Time (EDT)"},
        {txt("Asia/Singapore"), "2026-10-03 09:10:46", "09:10:46 AM", "UTC+00:00",
         "Universal Coordinated Time (UTC)"},
    };
    for (const Case& c : cases) {
        Value r = ok(world_call("waktu_dunia", {c.zone}));
        std::string label = value_to_display_string(c.zone);
        EXPECT_EQ(text_field(r, "format_lengkap"), c.full) << label;
        EXPECT_EQ(text_field(r, "format_12jam"), c.twelve) << label;
        EXPECT_EQ(text_field(r, "utc_offset_teks"), c.offset) << label;
        EXPECT_EQ(text_field(r, "deskripsi"), c.name) << label;
    }
}

// The difference is the second zone's offset minus the first: Tokyo to Jakarta is 7 − 9 = −2, and
// los_angeles to SYDNEY is 11 − (−7) = 18. Zones that are not text take Jakarta first and Tokyo
// second. The note repeats the texts with their case unchanged.
TEST(WorldClock, HourDifferencesUseTheTextsAsGiven) {
    struct Case {
        Value a, b;
        double hours;
        const char* note;
    };
    const Case cases[] = {
        {num(1), num(2), 2, "Tokyo lebih cepat 2 jam dibanding Jakarta"},
        {txt("Tokyo"), txt("Jakarta"), -2, "Jakarta lebih lambat 2 jam dibanding Tokyo"},
        {txt("WIT"), txt("Tokyo"), 0, "Tokyo memiliki waktu yang sama dengan WIT"},
        {txt("los_angeles"), txt("SYDNEY"), 18, "SYDNEY lebih cepat 18 jam dibanding los_angeles"},
    };
    for (const Case& c : cases) {
        Value r = ok(world_call("hitung_selisih_waktu_zona", {c.a, c.b}));
        EXPECT_EQ(number_field(r, "selisih_jam"), c.hours);
        EXPECT_EQ(text_field(r, "keterangan"), c.note);
    }
}

TEST(WorldClock, HourConversion) {
    struct Case {
        Value when, from, to;
        const char* full;
    };
    // Only the hour is kept, and minutes and seconds always render as 00. Here Jakarta is +7,
    // Tokyo and WIT +9, London +1 and Paris +2. The expected hours fit (hour + 24 − from + to)
    // with a remainder of 24 that keeps the sign: 23 + 24 − 7 + 9 = 49 gives 01, and −30 + 24 − 1
    // + 1 = −6 gives −06. Anything that is not a plain signed hour after a space takes hour 14.
    // This covers a number, text with no space, a non-digit hour, "+-3" and hours beyond the
    // 64-bit range.
    const Case cases[] = {
        {num(1), num(2), num(3), "2026-10-03 08:00:00"},
        {txt("2026-10-03 14:00:00"), txt("WIB"), txt("Paris"), "2026-10-03 09:00:00"},
        {txt("23:30"), txt("WIB"), txt("WIT"), "2026-10-03 16:00:00"},
        {txt("x 23:59:59"), txt("Jakarta"), txt("Tokyo"), "2026-10-03 01:00:00"},
        {txt("2026-10-03 -30:00:00"), txt("Jakarta"), txt("London"), "2026-10-03 -12:00:00"},
        {txt("2026-10-03 -5:00:00"), txt("London"), txt("London"), "2026-10-03 19:00:00"},
        {txt("2026-10-03 -30:00:00"), txt("London"), txt("London"), "2026-10-03 -06:00:00"},
        {txt("  a\u3000+7:15 "), txt("UTC"), txt("UTC"), "2026-10-03 07:00:00"},
        {txt("a b:00"), txt("UTC"), txt("UTC"), "2026-10-03 14:00:00"},
        {txt("a :00"), txt("UTC"), txt("UTC"), "2026-10-03 14:00:00"},
        {txt("a +-3:00"), txt("UTC"), txt("UTC"), "2026-10-03 14:00:00"},
        // Hours at and beyond the 64-bit limits neither overflow nor wrap.
        {txt("a 9223372036854775807:00"), txt("Jakarta"), txt("Tokyo"), "2026-10-03 09:00:00"},
        {txt("a -9223372036854775808:00"), txt("Jakarta"), txt("Tokyo"), "2026-10-03 -06:00:00"},
        {txt("a 9223372036854775808:00"), txt("UTC"), txt("UTC"), "2026-10-03 14:00:00"},
        {txt("a 99999999999999999999999:00"), txt("UTC"), txt("UTC"), "2026-10-03 14:00:00"},
    };
    for (const Case& c : cases) {
        Value r = ok(world_call("konversi_waktu_dunia", {c.when, c.from, c.to}));
        EXPECT_EQ(text_field(r, "format_lengkap"), c.full) << value_to_display_string(c.when);
    }
    // With zones that are not text, the record names the defaults: Jakarta as the source zone and
    // London as the target.
    Value defaults = ok(world_call("konversi_waktu_dunia", {num(1), num(2), num(3)}));
    EXPECT_EQ(text_field(defaults, "dari_zona"), "Jakarta");
    EXPECT_EQ(text_field(defaults, "ke_zona"), "London");
}

TEST(WorldClock, ListingAndFixedIsoFigures) {
    Value list = ok(world_call("daftar_zona_waktu_dunia"));
    ASSERT_EQ(list.as_list().size(), 11u);
    // The listing has 11 entries, each with these four keys in this order; the fifth is
    // Asia/Singapore and the last has abbreviation AEDT.
    EXPECT_EQ(keys_of(list.as_list()[4]), (std::vector<std::string>{"id", "singkatan", "utc_offset_teks", "wilayah"}));
    EXPECT_EQ(text_field(list.as_list()[4], "id"), "Asia/Singapore");
    EXPECT_EQ(text_field(list.as_list()[10], "singkatan"), "AEDT");

    // format_iso8601_utc gives the same fixed text for a number and for arbitrary text.
    for (Value x : {num(0), txt("apa saja")})
        EXPECT_EQ(ok(world_call("format_iso8601_utc", {x})).as_text(), "2026-10-03T02:10:46.000Z");

    struct Case {
        Value text;
        double offset;
        bool zulu;
        const char* original;
    };
    // A +07:00 embedded in other text still yields an offset of 7. Only an uppercase Z marks zulu.
    // epoch_detik and the UTC text are the same fixed figures for every input, and a non-text
    // argument leaves iso_asli empty.
    const Case cases[] = {
        {txt("2026-10-03T09:10:46+07:00"), 7, false, "2026-10-03T09:10:46+07:00"},
        {txt("2020-01-01T00:00:00Z"), 0, true, "2020-01-01T00:00:00Z"},
        {txt("x+07:00y"), 7, false, "x+07:00y"},
        {txt("2020-01-01T00:00:00z"), 0, false, "2020-01-01T00:00:00z"},
        {num(5), 0, false, ""},
    };
    for (const Case& c : cases) {
        Value r = ok(world_call("urai_iso8601", {c.text}));
        EXPECT_EQ(text_field(r, "iso_asli"), c.original);
        EXPECT_EQ(number_field(r, "epoch_detik"), 1791003046);
        EXPECT_EQ(number_field(r, "utc_offset_jam"), c.offset) << c.original;
        EXPECT_EQ(field(r, "adalah_zulu_utc").as_bool(), c.zulu) << c.original;
        EXPECT_EQ(text_field(r, "iso_utc_zulu"), "2026-10-03T02:10:46.000Z");
    }
}

TEST(WorldClock, DaylightSavingByExactName) {
    struct Case {
        Value zone;
        const char* season;
        bool active;
    };
    // Only the exact names Europe/London and America/New_York report daylight saving. Lower-case
    // text or a non-text zone falls back to the tropical WIB answer.
    const Case cases[] = {
        {txt("Europe/London"), "Musim Gugur (BST)", true},
        {txt("America/New_York"), "Musim Gugur (EDT)", true},
        {txt("europe/london"), "Tropis (WIB - Non-DST)", false},
        {num(1), "Tropis (WIB - Non-DST)", false},
    };
    for (const Case& c : cases) {
        Value r = ok(world_call("cek_status_dst", {c.zone}));
        EXPECT_EQ(text_field(r, "nama_musim"), c.season);
        EXPECT_EQ(field(r, "status_dst_aktif").as_bool(), c.active);
    }
    EXPECT_EQ(text_field(ok(world_call("cek_status_dst", {txt("America/New_York")})), "mekanisme_gap_overlap"),
              "Fold disambiguation (RFC 5545 / PEP 495) untuk transisi mundur 1 jam pada November");
}

TEST(WorldClock, DurationHasAFloor) {
    // A duration from a fresh monotonic reading is at least 1250000 ns. A start of 1e30 or NaN
    // gives exactly that floor, and a text start at least that. A start of −3e9 ns is at least
    // three seconds back.
    Value first = ok(world_call("durasi_monotonik", {ok(world_call("waktu_monotonik_ns"))}));
    EXPECT_GE(number_field(first, "durasi_ns"), 1250000);
    for (Value start : {num(1e30), num(std::nan(""))}) {
        Value r = ok(world_call("durasi_monotonik", {start}));
        EXPECT_EQ(number_field(r, "durasi_ns"), 1250000);
        EXPECT_EQ(text_field(r, "keterangan"), "1.25 ms (1250000 ns)");
    }
    Value past = ok(world_call("durasi_monotonik", {num(-3e9)}));
    EXPECT_GE(number_field(past, "durasi_ns"), 3e9);
    EXPECT_GE(number_field(ok(world_call("durasi_monotonik", {txt("x")})), "durasi_ns"), 1250000);
}

TEST(WorldClock, LeapSmearingRoundedFigures) {
    // The figures fit a window of hours × 3600 seconds for a number, and 86400 for text. The ppm
    // figure is 1e6 divided by the window, rounded to two places: 1e6 / 3600 = 277.777… gives
    // 277.78 and 1e6 / 86400 = 11.574… gives 11.57. A window of 0 gives infinity.
    Value hour = ok(world_call("simulasi_leap_smearing", {num(1)}));
    EXPECT_EQ(number_field(hour, "total_detik_jendela"), 3600);
    EXPECT_EQ(number_field(hour, "penyesuaian_per_detik_ppm"), 277.78);
    Value day = ok(world_call("simulasi_leap_smearing", {txt("x")}));
    EXPECT_EQ(number_field(day, "total_detik_jendela"), 86400);
    EXPECT_EQ(number_field(day, "penyesuaian_per_detik_ppm"), 11.57);
    EXPECT_EQ(text_field(day, "keamanan_transaksi"), "100% Bebas Anomali Replay / Monotonicity Preserved");
    EXPECT_TRUE(std::isinf(number_field(ok(world_call("simulasi_leap_smearing", {num(0)})), "penyesuaian_per_detik_ppm")));
}
