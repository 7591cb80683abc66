// The time module, its zone table and the world clock, called through their
// handlers.  Names that the world clock binds again are reached through the
// time module's own rows, so both sets of handlers are checked.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/builtin.hpp"
#include "stdlib/registrar.hpp"
#include "stdlib/time/civil_time.hpp"
#include "stdlib/time/time_builtins.hpp"
#include "stdlib/time/timezone_table.hpp"

using namespace tarvo;

namespace {

constexpr Span kCall{4, 9};

const BuiltinRow& row_in(std::span<const BuiltinRow> rows, std::string_view name) {
    for (const BuiltinRow& r : rows)
        if (r.name == name) return r;
    ADD_FAILURE() << name << " tidak ada di tabel";
    static const BuiltinRow none{"", 0, placeholder_builtin};
    return none;
}

EvalResult call_rows(std::span<const BuiltinRow> rows, std::string_view name, std::vector<Value> args) {
    const BuiltinRow& r = row_in(rows, name);
    if (r.arity != kAnyArity) {
        EXPECT_EQ(static_cast<size_t>(r.arity), args.size()) << name;
    }
    CallContext cx(kCall);
    return r.handler(cx, args);
}
// The time module's own handler, whether or not it is in force.
EvalResult time_call(std::string_view name, std::vector<Value> args = {}) {
    return call_rows(time_builtin_rows(), name, std::move(args));
}
EvalResult world_call(std::string_view name, std::vector<Value> args = {}) {
    return call_rows(world_clock_builtin_rows(), name, std::move(args));
}

Value txt(const std::string& s) { return Value::text(s); }
Value num(double d) { return Value::number(d); }

Value ok(const EvalResult& r) {
    if (r.is_err()) {
        ADD_FAILURE() << control_flow_display_fmt(r.error());
        return Value::nihil();
    }
    return r.value();
}

// The error's message, checking that it is a Runtime error at the call.
std::string error_of(const EvalResult& r) {
    if (r.is_ok()) return "<ok " + value_to_display_string(r.value()) + ">";
    EXPECT_TRUE(r.error().is_runtime());
    EXPECT_EQ(r.error().baris(), kCall.line);
    EXPECT_EQ(r.error().kolom(), kCall.column);
    return r.error().pesan();
}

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
    return v.is_text() ? v.as_text() : "<" + value_to_display_string(v) + ">";
}
double number_field(const Value& map, const std::string& key) {
    Value v = field(map, key);
    EXPECT_TRUE(v.is_number()) << key;
    return v.is_number() ? v.as_number() : std::nan("");
}
std::vector<std::string> keys_of(const Value& map) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : map.as_map()) keys.push_back(k);
    return keys;
}

constexpr double kJakartaAfternoon = 1791018646;  // 2026-10-03T09:10:46Z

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
        EXPECT_EQ(z.offset_hours, c.hours) << c.name;
        EXPECT_EQ(z.offset_seconds, c.seconds) << c.name;
    }
    EXPECT_EQ(resolve_time_zone("Tokyo").description, "Tokyo (Japan Standard Time)");
    EXPECT_EQ(resolve_time_zone(std::string(100000, 'A')).id, "Asia/Jakarta");
}

TEST(TimeZoneTable, ListingHasItsOwnRowsAndOrder) {
    auto rows = zone_listing();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0].description, "Waktu Indonesia Barat (Jakarta, Surabaya, Medan)");
    EXPECT_EQ(rows[9].offset_text, "+05:30");
    EXPECT_EQ(rows[9].offset_hours, 5.5);
    EXPECT_EQ(rows[19].description, "Los Angeles / San Francisco (Pacific Standard Time)");
    EXPECT_EQ(rows[21].id, "Australia/Sydney");
    EXPECT_EQ(rows[23].description, "Honolulu (Hawaii-Aleutian Time)");
    EXPECT_EQ(rows[24].id, "UTC");
    EXPECT_EQ(rows[24].region, "Standar Global Universal");
}

// --- registration ------------------------------------------------------------------

TEST(TimeRegistration, WorldClockReplacesTwelveNamesAndSevenStay) {
    ASSERT_EQ(time_builtin_rows().size(), 19u);
    ASSERT_EQ(world_clock_builtin_rows().size(), 12u);
    const char* kept[] = {"waktu", "waktu_monotonik_ms", "waktu_sekarang", "format_waktu_zona",
                          "jam_dunia_multi_kota", "tunggu", "tidur"};
    for (const char* name : kept) {
        const Value* v = builtin_lookup(intern(name));
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(v->as_builtin().handler, row_in(time_builtin_rows(), name).handler) << name;
    }
    for (const BuiltinRow& r : world_clock_builtin_rows()) {
        const Value* v = builtin_lookup(intern(r.name));
        ASSERT_NE(v, nullptr) << r.name;
        EXPECT_EQ(v->as_builtin().handler, r.handler) << r.name;
        EXPECT_EQ(v->as_builtin().arity, std::optional<uint32_t>(r.arity)) << r.name;
    }
    // The world clock binds `waktu_utc_ms` to the time module's handler again.
    EXPECT_EQ(row_in(world_clock_builtin_rows(), "waktu_utc_ms").handler,
              row_in(time_builtin_rows(), "waktu_utc_ms").handler);
    EXPECT_EQ(builtin_lookup(intern("waktu_sekarang"))->as_builtin().arity, std::nullopt);
    EXPECT_EQ(builtin_lookup(intern("tunggu"))->as_builtin().arity, std::optional<uint32_t>(1));
}

// --- clocks -----------------------------------------------------------------------

TEST(TimeClocks, WallClockReadingsAgree) {
    double seconds = ok(time_call("waktu")).as_number();
    double millis = ok(time_call("waktu_utc_ms")).as_number();
    EXPECT_GT(seconds, 1.7e9);
    EXPECT_NEAR(millis / 1000, seconds, 5);
    EXPECT_EQ(millis, std::floor(millis));
    double whole = ok(world_call("waktu_utc")).as_number();
    EXPECT_EQ(whole, std::floor(whole));
    EXPECT_NEAR(whole, seconds, 5);
    EXPECT_NEAR(ok(time_call("waktu_utc")).as_number(), seconds, 5);
}

TEST(TimeClocks, MonotonicReadingsNeverDecrease) {
    double a = ok(time_call("waktu_monotonik_ms")).as_number();
    double b = ok(time_call("waktu_monotonik_ms")).as_number();
    double na = ok(time_call("waktu_monotonik_ns")).as_number();
    double nb = ok(time_call("waktu_monotonik_ns")).as_number();
    EXPECT_GE(a, 0);
    EXPECT_LE(a, b);
    EXPECT_LE(na, nb);
    double wa = ok(world_call("waktu_monotonik_ns")).as_number();
    EXPECT_LE(wa, ok(world_call("waktu_monotonik_ns")).as_number());
}

TEST(TimeClocks, DurationSinceAMonotonicStart) {
    Value fresh = ok(time_call("durasi_monotonik", {ok(time_call("waktu_monotonik_ns"))}));
    EXPECT_EQ(keys_of(fresh), (std::vector<std::string>{"durasi_ns", "durasi_ms", "durasi_detik", "keterangan"}));
    EXPECT_GE(number_field(fresh, "durasi_ns"), 0);
    EXPECT_EQ(number_field(fresh, "durasi_ms"), number_field(fresh, "durasi_ns") / 1e6);

    // A start in the future, and a NaN, floor the duration at 0.
    for (double start : {1e30, std::nan("")}) {
        Value later = ok(time_call("durasi_monotonik", {num(start)}));
        EXPECT_EQ(number_field(later, "durasi_ns"), 0);
        EXPECT_EQ(text_field(later, "keterangan"), "0.000 ms (0.000000 detik)");
    }
    Value past = ok(time_call("durasi_monotonik", {num(-1500000)}));
    EXPECT_GE(number_field(past, "durasi_ns"), 1500000);
    EXPECT_EQ(error_of(time_call("durasi_monotonik", {txt("0")})),
              "'durasi_monotonik' memerlukan angka timestamp monotonik awal (ns/ms), ditemukan 'teks'");
}

// --- records of the current instant ----------------------------------------------------

TEST(TimeZonesNow, CurrentRecordOfANamedZone) {
    Value wib = ok(time_call("waktu_sekarang"));
    EXPECT_EQ(keys_of(wib), (std::vector<std::string>{"nama_zona", "singkatan", "deskripsi", "utc_offset_jam",
                                                      "utc_offset_teks", "tahun", "bulan", "hari", "nama_hari",
                                                      "nama_bulan", "jam", "menit", "detik", "epoch_detik",
                                                      "format_iso", "format_lengkap", "format_12jam"}));
    EXPECT_EQ(text_field(wib, "nama_zona"), "Asia/Jakarta");
    EXPECT_EQ(text_field(wib, "singkatan"), "WIB");
    EXPECT_EQ(number_field(wib, "utc_offset_jam"), 7);
    EXPECT_EQ(text_field(wib, "utc_offset_teks"), "+07:00");
    EXPECT_NEAR(number_field(wib, "epoch_detik"), ok(time_call("waktu")).as_number(), 5);

    EXPECT_EQ(text_field(ok(time_call("waktu_sekarang", {txt("Mars")})), "nama_zona"), "Asia/Jakarta");
    Value india = ok(time_call("waktu_sekarang", {txt("India")}));
    EXPECT_EQ(text_field(india, "utc_offset_teks"), "+05:30");
    std::string iso = text_field(india, "format_iso");
    EXPECT_EQ(iso.substr(iso.size() - 6), "+05:30");
    EXPECT_EQ(error_of(time_call("waktu_sekarang", {num(5)})),
              "'waktu_dunia' memerlukan teks nama zona/kota, ditemukan 'angka'");
    EXPECT_EQ(error_of(time_call("waktu_dunia", {Value::list()})),
              "'waktu_dunia' memerlukan teks nama zona/kota, ditemukan 'daftar'");
}

TEST(TimeZonesNow, MultiCityRecordsShareOneReading) {
    auto zones = [](const Value& list) {
        std::vector<std::string> ids;
        for (const Value& r : list.as_list()) ids.push_back(text_field(r, "nama_zona"));
        return ids;
    };
    Value all = ok(time_call("jam_dunia_multi_kota"));
    ASSERT_EQ(all.as_list().size(), 11u);
    EXPECT_EQ(zones(all)[3], "Asia/Singapore");
    EXPECT_EQ(zones(all)[10], "Australia/Sydney");
    for (const Value& r : all.as_list())
        EXPECT_EQ(number_field(r, "epoch_detik"), number_field(all.as_list()[0], "epoch_detik"));
    EXPECT_EQ(zones(ok(time_call("jam_dunia_multi_kota", {num(1)}))),
              (std::vector<std::string>{"Asia/Jakarta", "Asia/Makassar", "Asia/Jayapura", "Asia/Tokyo",
                                        "Europe/London", "America/New_York"}));
    EXPECT_EQ(zones(ok(time_call("jam_dunia_multi_kota", {Value::list({txt("Tokyo"), num(3), txt("Paris"),
                                                                        txt("Atlantis")})}))),
              (std::vector<std::string>{"Asia/Tokyo", "Europe/Paris", "Asia/Jakarta"}));
    EXPECT_TRUE(ok(time_call("jam_dunia_multi_kota", {Value::list()})).as_list().empty());
}

// --- records of fixed instants (through the time module's conversion) ----------------------

TEST(TimeRecords, LocalFieldsAndTexts) {
    Value r = ok(time_call("konversi_waktu_dunia", {num(kJakartaAfternoon), txt("UTC"), txt("Jakarta")}));
    EXPECT_EQ(text_field(r, "format_lengkap"), "Sabtu, 3 Oktober 2026 16:10:46 WIB");
    EXPECT_EQ(text_field(r, "format_12jam"), "04:10:46 PM");
    EXPECT_EQ(text_field(r, "format_iso"), "2026-10-03T16:10:46+07:00");
    EXPECT_EQ(text_field(r, "nama_hari"), "Sabtu");
    EXPECT_EQ(text_field(r, "nama_bulan"), "Oktober");
    EXPECT_EQ(text_field(r, "deskripsi"), "Jakarta (Waktu Indonesia Barat)");
    EXPECT_EQ(number_field(r, "epoch_detik"), kJakartaAfternoon);
    EXPECT_EQ(number_field(r, "tahun"), 2026);
    EXPECT_EQ(number_field(r, "jam"), 16);

    struct Case {
        double epoch;
        const char* zone;
        const char* twelve;
        const char* full;
        const char* iso;
    };
    const Case cases[] = {
        // Local midnight and noon in Jakarta.
        {61200, "WIB", "12:00:00 AM", "Jumat, 2 Januari 1970 00:00:00 WIB", "1970-01-02T00:00:00+07:00"},
        {18000, "WIB", "12:00:00 PM", "Kamis, 1 Januari 1970 12:00:00 WIB", "1970-01-01T12:00:00+07:00"},
        {-1, "London", "11:59:59 PM", "Rabu, 31 Desember 1969 23:59:59 GMT", "1969-12-31T23:59:59+00:00"},
        {0, "India", "05:30:00 AM", "Kamis, 1 Januari 1970 05:30:00 IST", "1970-01-01T05:30:00+05:30"},
        {0, "Sao Paulo", "09:00:00 PM", "Rabu, 31 Desember 1969 21:00:00 BRT", "1969-12-31T21:00:00-03:00"},
        {-62135596800, "UTC", "12:00:00 AM", "Senin, 1 Januari 0001 00:00:00 GMT", "0001-01-01T00:00:00+00:00"},
    };
    for (const Case& c : cases) {
        Value rec = ok(time_call("konversi_waktu_dunia", {num(c.epoch), txt("UTC"), txt(c.zone)}));
        EXPECT_EQ(text_field(rec, "format_12jam"), c.twelve) << c.epoch;
        EXPECT_EQ(text_field(rec, "format_lengkap"), c.full) << c.epoch;
        EXPECT_EQ(text_field(rec, "format_iso"), c.iso) << c.epoch;
    }
}

TEST(TimeRecords, ConversionReadsEpochsAndBothTextForms) {
    auto hour_in = [](Value when, const char* from, const char* to) {
        return number_field(ok(time_call("konversi_waktu_dunia", {std::move(when), txt(from), txt(to)})), "jam");
    };
    EXPECT_EQ(hour_in(txt("2026-10-03 14:00:00"), "Jakarta", "London"), 7);
    EXPECT_EQ(hour_in(txt("2026-10-03 14:00:00"), "London", "Jakarta"), 21);
    // An RFC 3339 text keeps its own offset whatever the source zone.
    EXPECT_EQ(hour_in(txt("2026-10-03T14:00:00+09:00"), "New York", "London"), 5);
    EXPECT_EQ(hour_in(txt("2026-10-03t14:00:00z"), "Tokyo", "UTC"), 14);

    // Texts that parse in neither form, and epochs outside the calendar, give now.
    double now = ok(time_call("waktu")).as_number();
    for (Value when : {txt("kemarin"), txt("2026-10-03"), num(1e300), num(-1e300)}) {
        Value rec = ok(time_call("konversi_waktu_dunia", {when, txt("WIB"), txt("WIB")}));
        EXPECT_NEAR(number_field(rec, "epoch_detik"), now, 5) << value_to_display_string(when);
    }
    // The calendar's last representable second still converts.
    Value last = ok(time_call("konversi_waktu_dunia", {num(971859427199), txt("UTC"), txt("UTC")}));
    EXPECT_EQ(text_field(last, "format_iso"), "32766-12-31T23:59:59+00:00");
    Value beyond = ok(time_call("konversi_waktu_dunia", {num(971859427200), txt("UTC"), txt("UTC")}));
    EXPECT_NEAR(number_field(beyond, "epoch_detik"), now, 5);
}

TEST(TimeRecords, ConversionChecksArgumentsInOrder) {
    EXPECT_EQ(error_of(time_call("konversi_waktu_dunia", {Value::nihil(), num(1), num(2)})),
              "'konversi_waktu_dunia' argumen zona_asal memerlukan teks, ditemukan 'angka'");
    EXPECT_EQ(error_of(time_call("konversi_waktu_dunia", {Value::nihil(), txt("WIB"), Value::boolean(true)})),
              "'konversi_waktu_dunia' argumen zona_tujuan memerlukan teks, ditemukan 'boolean'");
    EXPECT_EQ(error_of(time_call("konversi_waktu_dunia", {Value::nihil(), txt("WIB"), txt("JST")})),
              "'konversi_waktu_dunia' argumen waktu memerlukan angka epoch atau teks ISO, ditemukan 'nihil'");
}

// --- pattern rendering -----------------------------------------------------------------

TEST(TimeFormat, PatternsRenderAtTheZonesOffset) {
    struct Case {
        std::vector<Value> args;
        const char* expected;
    };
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
        EXPECT_EQ(out.as_text(), c.expected) << value_to_display_string(c.args[1]);
    }
}

TEST(TimeFormat, MalformedPatternsAndMissingArgumentsFail) {
    EXPECT_EQ(error_of(time_call("format_waktu_zona", {num(0)})),
              "Fungsi 'format_waktu_zona' memerlukan (epoch, pola, opsional_zona)");
    EXPECT_EQ(error_of(time_call("format_waktu_zona", {})),
              "Fungsi 'format_waktu_zona' memerlukan (epoch, pola, opsional_zona)");
    for (const char* pattern : {"%", "abc %", "%Q", "%-", "%_", "%:x", "%:", "%E", "%\u00e9"}) {
        EXPECT_EQ(error_of(time_call("format_waktu_zona", {num(0), txt(pattern)})),
                  std::string("Pola format waktu tidak valid: '") + pattern + "'");
    }
}

// A two-byte specifier can render to two dozen bytes, so a pattern well below
// the text limit can render past it: the renderer stops at its bound.
TEST(TimeFormat, RenderingStopsAtItsByteBound) {
    const Instant epoch{0, 0};
    RenderedPattern fits = format_time_pattern("%c|%c", epoch, 0, 49);
    ASSERT_EQ(fits.outcome, RenderedPattern::Rendered);
    EXPECT_EQ(fits.text, "Thu Jan  1 00:00:00 1970|Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(format_time_pattern("%c|%c", epoch, 0, 48).outcome, RenderedPattern::TooLarge);
    EXPECT_EQ(format_time_pattern(std::string(100, 'x') + "%c", epoch, 0, 50).outcome, RenderedPattern::TooLarge);
    // A malformed pattern is reported as such while it is still within the bound.
    EXPECT_EQ(format_time_pattern("%c%Q", epoch, 0, 1000).outcome, RenderedPattern::Malformed);
}

TEST(TimeFormat, EpochsOutsideTheCalendarAndNonNumbersMeanNow) {
    std::string year_now = ok(time_call("format_waktu_zona", {Value::nihil(), txt("%Y"), txt("UTC")})).as_text();
    EXPECT_GE(std::stoi(year_now), 2024);
    for (double far : {1e300, -1e300, std::numeric_limits<double>::infinity(), 9.3e18})
        EXPECT_EQ(ok(time_call("format_waktu_zona", {num(far), txt("%Y"), txt("UTC")})).as_text(), year_now) << far;
}

// --- ISO 8601 ---------------------------------------------------------------------------

TEST(TimeIso, ParsesRfc3339AndPlainDateTimes) {
    Value r = ok(time_call("urai_iso8601", {txt("2026-10-03T09:10:46+07:00")}));
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"epoch_detik", "epoch_ms", "iso_asli", "iso_utc_zulu", "tahun",
                                                    "bulan", "hari", "jam", "menit", "detik", "milidetik",
                                                    "utc_offset_jam", "adalah_zulu_utc"}));
    EXPECT_EQ(number_field(r, "epoch_detik"), 1790993446);
    EXPECT_EQ(number_field(r, "epoch_ms"), 1790993446000);
    EXPECT_EQ(text_field(r, "iso_asli"), "2026-10-03T09:10:46+07:00");
    EXPECT_EQ(text_field(r, "iso_utc_zulu"), "2026-10-03T02:10:46.000Z");
    EXPECT_EQ(number_field(r, "jam"), 9);
    EXPECT_EQ(number_field(r, "utc_offset_jam"), 7);
    EXPECT_FALSE(field(r, "adalah_zulu_utc").as_bool());

    Value plain = ok(time_call("urai_iso8601", {txt("2026-10-03 14:00:00")}));
    EXPECT_TRUE(field(plain, "adalah_zulu_utc").as_bool());
    EXPECT_EQ(text_field(plain, "iso_utc_zulu"), "2026-10-03T14:00:00.000Z");

    Value fraction = ok(time_call("urai_iso8601", {txt("1969-12-31t23:59:59.98765z")}));
    EXPECT_EQ(number_field(fraction, "epoch_detik"), -1);
    EXPECT_EQ(number_field(fraction, "milidetik"), 987);
    EXPECT_EQ(number_field(fraction, "epoch_ms"), -13);
    EXPECT_EQ(text_field(fraction, "iso_utc_zulu"), "1969-12-31T23:59:59.987Z");

    Value half = ok(time_call("urai_iso8601", {txt("2026-01-01 00:15:00-03:30")}));
    EXPECT_EQ(number_field(half, "utc_offset_jam"), -3.5);
    EXPECT_EQ(text_field(half, "iso_utc_zulu"), "2026-01-01T03:45:00.000Z");
    EXPECT_EQ(number_field(half, "tahun"), 2026);
    EXPECT_EQ(number_field(half, "menit"), 15);

    Value leap = ok(time_call("urai_iso8601", {txt("2016-12-31T23:59:60Z")}));
    EXPECT_EQ(number_field(leap, "detik"), 60);
    EXPECT_EQ(text_field(leap, "iso_utc_zulu"), "2017-01-01T00:00:00.000Z");

    Value short_fields = ok(time_call("urai_iso8601", {txt("-44-3-15 9:5:0")}));
    EXPECT_EQ(number_field(short_fields, "tahun"), -44);
    EXPECT_EQ(text_field(short_fields, "iso_utc_zulu"), "-0044-03-15T09:05:00.000Z");
}

TEST(TimeIso, RejectsTextsThatAreNoDateTime) {
    for (const char* bad : {"kemarin", "", "2026-02-30T00:00:00Z", "2026-10-03T24:00:00Z", "2026-10-03T09:10:46",
                            "2026-10-03T09:10:46+0700", "2026-10-03T09:10:46+24:00", "2026-10-03T09:10:46.Z",
                            "2026-10-03 14:00:00 ", "2026-13-01 00:00:00", "40000-01-01 00:00:00",
                            "9999999999-01-01 00:00:00", "2026-10-03  14:00:00"}) {
        EXPECT_EQ(error_of(time_call("urai_iso8601", {txt(bad)})),
                  std::string("Gagal mengurai teks ISO 8601: '") + bad + "'");
    }
    EXPECT_EQ(error_of(time_call("urai_iso8601", {num(1)})),
              "'urai_iso8601' memerlukan argumen teks format ISO 8601 / RFC 3339, ditemukan 'angka'");
}

TEST(TimeIso, FormatsEpochsInUtc) {
    EXPECT_EQ(ok(time_call("format_iso8601_utc", {num(1790993446)})).as_text(), "2026-10-03T02:10:46Z");
    EXPECT_EQ(ok(time_call("format_iso8601_utc", {num(-0.5)})).as_text(), "1970-01-01T00:00:00Z");
    std::string now = ok(time_call("format_iso8601_utc")).as_text();
    EXPECT_EQ(now.size(), 20u);
    EXPECT_EQ(now.back(), 'Z');
    EXPECT_EQ(error_of(time_call("format_iso8601_utc", {txt("0")})),
              "'format_iso8601_utc' memerlukan angka epoch detik, ditemukan 'teks'");
}

// --- daylight saving, leap smearing, zone differences -------------------------------------

TEST(TimeRules, DaylightSavingByRuleAndUtcMonth) {
    struct Case {
        std::vector<Value> args;
        bool active;
        const char* season;
        const char* checked;
    };
    const Case cases[] = {
        {{txt("Australia/Sydney"), num(1800000000)}, true, "Australian Eastern Daylight Time (AEDT)",
         "2027-01-15T08:00:00Z"},
        {{txt("Asia/Jakarta"), num(1800000000)}, false, "Tidak Menerapkan DST (Waktu Standar Tetap)",
         "2027-01-15T08:00:00Z"},
        {{txt("America/New_York"), num(1800000000)}, false, "Standard Time (EST/CST/PST)", "2027-01-15T08:00:00Z"},
        {{txt("US/Pacific"), num(kJakartaAfternoon)}, true, "Daylight Saving Time (EDT/CDT/PDT)",
         "2026-10-03T09:10:46Z"},
        {{txt("Europe/Paris"), txt("2026-07-01T12:00:00+02:00")}, true,
         "British Summer Time (BST) / Central European Summer Time (CEST)", "2026-07-01T10:00:00Z"},
        {{txt("LONDON"), num(kJakartaAfternoon)}, false, "Greenwich Mean Time (GMT) / Central European Time (CET)",
         "2026-10-03T09:10:46Z"},
        // Local date 1 October in Sydney, but 30 September in UTC: the UTC month decides.
        {{txt("Australia/Sydney"), txt("2026-10-01T05:00:00+10:00")}, false,
         "Australian Eastern Standard Time (AEST)", "2026-09-30T19:00:00Z"},
    };
    for (const Case& c : cases) {
        Value r = ok(time_call("cek_status_dst", c.args));
        EXPECT_EQ(text_field(r, "zona"), c.args[0].as_text());
        EXPECT_EQ(field(r, "status_dst_aktif").as_bool(), c.active) << c.args[0].as_text();
        EXPECT_EQ(text_field(r, "nama_musim"), c.season) << c.args[0].as_text();
        EXPECT_EQ(text_field(r, "waktu_pemeriksaan"), c.checked) << c.args[0].as_text();
    }
    Value def = ok(time_call("cek_status_dst"));
    EXPECT_EQ(text_field(def, "zona"), "America/New_York");
    EXPECT_EQ(text_field(def, "mekanisme_gap_overlap"),
              "Gap 02:00 -> 03:00 (Maret) | Overlap 02:00 -> 01:00 (November)");
    // An unreadable instant means now.
    std::string now = ok(time_call("format_iso8601_utc")).as_text();
    EXPECT_EQ(text_field(ok(time_call("cek_status_dst", {txt("WIB"), txt("2026-10-03 14:00:00")})),
                         "waktu_pemeriksaan").substr(0, 13),
              now.substr(0, 13));
    EXPECT_EQ(error_of(time_call("cek_status_dst", {num(1)})),
              "'cek_status_dst' memerlukan teks nama zona/kota, ditemukan 'angka'");
}

TEST(TimeRules, LeapSmearingFigures) {
    Value day = ok(time_call("simulasi_leap_smearing"));
    EXPECT_EQ(number_field(day, "jendela_smear_jam"), 24);
    EXPECT_EQ(number_field(day, "total_detik_jendela"), 86400);
    EXPECT_DOUBLE_EQ(number_field(day, "penyesuaian_per_detik_ppm"), 1e6 / 86400);
    EXPECT_EQ(text_field(day, "metode"), "Linear Leap Smearing (Standar Google / AWS / NTP)");
    EXPECT_EQ(number_field(ok(time_call("simulasi_leap_smearing", {num(1)})), "total_detik_jendela"), 3600);
    EXPECT_EQ(number_field(ok(time_call("simulasi_leap_smearing", {txt("x")})), "jendela_smear_jam"), 24);
}

TEST(TimeRules, ZoneDifferencesByTheTimeModule) {
    struct Case {
        const char* a;
        const char* b;
        double hours;
        const char* note;
    };
    const Case cases[] = {
        {"Jakarta", "Tokyo", -2, "WIB lebih lambat 2 jam dari JST"},
        {"Delhi", "Dubai", 1.5, "IST lebih cepat 1.5 jam dari GST"},
        {"Bali", "Singapura", 0, "WITA dan SGT berada di zona waktu yang sama"},
        {"Auckland", "Honolulu", 22, "NZST lebih cepat 22 jam dari HST"},
    };
    for (const Case& c : cases) {
        Value r = ok(time_call("hitung_selisih_waktu_zona", {txt(c.a), txt(c.b)}));
        EXPECT_EQ(number_field(r, "selisih_jam"), c.hours);
        EXPECT_EQ(text_field(r, "keterangan"), c.note);
    }
    EXPECT_EQ(error_of(time_call("hitung_selisih_waktu_zona", {num(1), num(2)})),
              "'hitung_selisih_waktu_zona' argumen zona_a memerlukan teks, ditemukan 'angka'");
    EXPECT_EQ(error_of(time_call("hitung_selisih_waktu_zona", {txt("WIB"), Value::nihil()})),
              "'hitung_selisih_waktu_zona' argumen zona_b memerlukan teks, ditemukan 'nihil'");
}

TEST(TimeRules, ZoneListingAsMaps) {
    Value list = ok(time_call("daftar_zona_waktu_dunia"));
    ASSERT_EQ(list.as_list().size(), 25u);
    const Value& india = list.as_list()[9];
    EXPECT_EQ(keys_of(india), (std::vector<std::string>{"id", "singkatan", "deskripsi", "utc_offset_jam",
                                                        "utc_offset_teks", "wilayah"}));
    EXPECT_EQ(text_field(india, "utc_offset_teks"), "+05:30");
    EXPECT_EQ(number_field(india, "utc_offset_jam"), 5.5);
    EXPECT_EQ(text_field(list.as_list()[24], "id"), "UTC");
}

// --- sleeping ----------------------------------------------------------------------------

TEST(TimeSleep, ShortSleepsReturnNothingAndBadCountsFail) {
    for (double ms : {0.0, -0.0, 0.9, std::nan("")}) {
        EXPECT_TRUE(ok(time_call("tunggu", {num(ms)})).is_nihil()) << ms;
        EXPECT_TRUE(ok(time_call("tidur", {num(ms)})).is_nihil()) << ms;
    }
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ok(time_call("tunggu", {num(20)})).is_nihil());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(error_of(time_call("tunggu", {num(-1)})), "Waktu tunggu tidak boleh negatif");
    EXPECT_EQ(error_of(time_call("tunggu", {num(-std::numeric_limits<double>::infinity())})),
              "Waktu tunggu tidak boleh negatif");
    EXPECT_EQ(error_of(time_call("tidur", {txt("1")})), "Fungsi 'tunggu' memerlukan waktu dalam milidetik (angka)");
}

TEST(TimeSleep, CountsAreClampedNotOverflowed) {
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
    Value defaults = ok(world_call("konversi_waktu_dunia", {num(1), num(2), num(3)}));
    EXPECT_EQ(text_field(defaults, "dari_zona"), "Jakarta");
    EXPECT_EQ(text_field(defaults, "ke_zona"), "London");
}

TEST(WorldClock, ListingAndFixedIsoFigures) {
    Value list = ok(world_call("daftar_zona_waktu_dunia"));
    ASSERT_EQ(list.as_list().size(), 11u);
    EXPECT_EQ(keys_of(list.as_list()[4]), (std::vector<std::string>{"id", "singkatan", "utc_offset_teks", "wilayah"}));
    EXPECT_EQ(text_field(list.as_list()[4], "id"), "Asia/Singapore");
    EXPECT_EQ(text_field(list.as_list()[10], "singkatan"), "AEDT");

    for (Value x : {num(0), txt("apa saja")})
        EXPECT_EQ(ok(world_call("format_iso8601_utc", {x})).as_text(), "2026-10-03T02:10:46.000Z");

    struct Case {
        Value text;
        double offset;
        bool zulu;
        const char* original;
    };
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
    Value hour = ok(world_call("simulasi_leap_smearing", {num(1)}));
    EXPECT_EQ(number_field(hour, "total_detik_jendela"), 3600);
    EXPECT_EQ(number_field(hour, "penyesuaian_per_detik_ppm"), 277.78);
    Value day = ok(world_call("simulasi_leap_smearing", {txt("x")}));
    EXPECT_EQ(number_field(day, "total_detik_jendela"), 86400);
    EXPECT_EQ(number_field(day, "penyesuaian_per_detik_ppm"), 11.57);
    EXPECT_EQ(text_field(day, "keamanan_transaksi"), "100% Bebas Anomali Replay / Monotonicity Preserved");
    EXPECT_TRUE(std::isinf(number_field(ok(world_call("simulasi_leap_smearing", {num(0)})), "penyesuaian_per_detik_ppm")));
}
