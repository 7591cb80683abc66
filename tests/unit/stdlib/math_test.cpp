/*
 * Checks the math builtins and the decimal type through testing-support helpers that call a
 * builtin by name with number and text arguments. Registration is checked first: names, arities
 * and the PI and E constants. The numeric builtins are then held to their sign, rounding, NaN and
 * random-bound behaviour. Decimals are read from text under scale rules, written plainly and in
 * Rupiah form, round-tripped between text and value, and converted from plain values and maps. The
 * arithmetic builtins that combine them are compared exactly on both results and error messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "stdlib/decimal.hpp"
#include "builtin_call.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

namespace {

// 2^127 − 1 is built by shifting an unsigned 1, so no signed shift overflows. The minimum is
// formed as −max − 1 because +2^127 has no signed 128-bit value.
constexpr __int128 kI128Max = static_cast<__int128>((static_cast<unsigned __int128>(1) << 127) - 1);
constexpr __int128 kI128Min = -kI128Max - 1;

// Returns the keys in the map's own iteration order, which the display form does not show.
std::vector<std::string> keys_of(const Value& map) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : map.as_map()) keys.push_back(k);
    return keys;
}

// parse_decimal_text can fail in two ways: with an error, recorded here as a test failure, or with
// an ok result holding no number for text that is not a decimal. Both come back as nullopt, so
// only the second should be expected.
std::optional<DecimalNumber> parsed(std::string_view text, std::optional<uint32_t> scale = std::nullopt) {
    auto r = parse_decimal_text(text, scale, Span{1, 1});
    EXPECT_TRUE(r.is_ok()) << text << ": " << (r.is_ok() ? "" : r.error().pesan());
    return r.is_ok() ? r.value() : std::nullopt;
}

}  // namespace

// A nullopt arity marks a builtin with no fixed argument count.
TEST(MathBuiltins, RegisteredWithTheirAritiesAndConstants) {
    const std::vector<std::pair<const char*, std::optional<uint32_t>>> rows = {
        {"akar", 1},           {"pangkat", 2},         {"sin", 1},           {"cos", 1},
        {"tan", 1},            {"mutlak", 1},          {"bulat", 1},         {"lantai", 1},
        {"atap", 1},           {"acak", std::nullopt}, {"maks", 2},          {"min", 2},
        {"desimal_buat", std::nullopt},                {"desimal_tambah", 2}, {"desimal_kurang", 2},
        {"desimal_kali", 2},   {"desimal_bagi", std::nullopt},               {"Desimal", std::nullopt},
        {"desimal_format_rupiah", 1},                  {"desimal_ke_string", 1},
    };
    for (const auto& [name, arity] : rows) EXPECT_EQ(builtin_named(name).arity, arity) << name;
    // "Desimal" is the same handler as desimal_buat under another name.
    EXPECT_EQ(builtin_named("Desimal").handler, builtin_named("desimal_buat").handler);

    // PI and E are constant entries in the runtime's builtin table, found by their interned names,
    // and must hold exactly these doubles.
    for (const auto& [name, value] : {std::pair{"PI", 3.141592653589793}, std::pair{"E", 2.718281828459045}}) {
        const BuiltinEntry* e = process_runtime().builtins().find(intern(name));
        ASSERT_NE(e, nullptr) << name;
        EXPECT_TRUE(e->is_const) << name;
        EXPECT_EQ(e->value.as_number(), value) << name;
    }
}

TEST(MathBuiltins, SignsAndHalves) {
    // mutlak(-0) gives +0, and sqrt keeps the sign of -0 as IEEE 754 requires, so akar rejects
    // only numbers strictly below zero.
    EXPECT_FALSE(std::signbit(call("mutlak", {num(-0.0)}).value().as_number()));
    EXPECT_FALSE(std::signbit(call("akar", {num(0.0)}).value().as_number()));
    EXPECT_TRUE(std::signbit(call("akar", {num(-0.0)}).value().as_number()));  // -0 is not below zero
    EXPECT_TRUE(std::isnan(call("akar", {num(std::nan(""))}).value().as_number()));
    // 0.49999999999999994 plus 0.5 rounds to 1.0 in double arithmetic, so bulat must not be
    // floor(x + 0.5). It gives 0 here, and -0.5 goes to -1, half away from zero.
    EXPECT_EQ(call("bulat", {num(0.49999999999999994)}).value().as_number(), 0.0);
    EXPECT_EQ(call("bulat", {num(-0.5)}).value().as_number(), -1.0);
    EXPECT_TRUE(std::isnan(call("maks", {num(std::nan("")), num(std::nan(""))}).value().as_number()));
    // Of two equal numbers the second is the answer, which shows with zeros of either sign.
    EXPECT_FALSE(std::signbit(call("maks", {num(-0.0), num(0.0)}).value().as_number()));
    EXPECT_TRUE(std::signbit(call("min", {num(0.0), num(-0.0)}).value().as_number()));
    // The error message carries the span's line and column.
    EXPECT_EQ(error_of(call("akar", {num(-1)}, Span{7, 2})),
              "Galat Runtime [baris 7, kolom 2]: Tidak dapat menghitung akar kuadrat dari bilangan negatif");
}

TEST(MathBuiltins, RandomDrawsStayInsideExtremeBounds) {
    // Whole bounds beyond the 64-bit range saturate, so the draw covers it all.
    for (int i = 0; i < 200; ++i) {
        double v = call("acak", {num(-1e300), num(1e300)}).value().as_number();
        EXPECT_GE(v, -9223372036854775808.0);
        EXPECT_LE(v, 9223372036854775808.0);
        // A fractional lower bound with a near-maximal upper bound still gives a finite draw no
        // lower than the bound.
        double r = call("acak", {num(-0.5), num(1.7e308)}).value().as_number();
        EXPECT_TRUE(std::isfinite(r));
        EXPECT_GE(r, -0.5);
    }
    // Equal bounds both saturate to -2^63 and leave only that value.
    EXPECT_EQ(call("acak", {num(-1e300), num(-1e300)}).value().as_number(), -9223372036854775808.0);
}

// Without a scale, the result keeps at least two places, or as many as the text has. So "5" reads
// as raw 500 at scale 2, "1.125" as 1125 at scale 3, and "007.0500" as 70500 at scale 4. A given
// scale cuts extra digits toward zero, so "1.239" at scale 2 is 123 and "-1.239" is -123. An empty
// expected value means the text is not a decimal and yields no number.
TEST(DecimalText, ReadsTextsByTheScaleRules) {
    struct Case {
        const char* text;
        std::optional<uint32_t> scale;
        std::optional<std::pair<int64_t, uint32_t>> expected;  // raw, scale
    };
    const Case cases[] = {
        {"19.99", {}, {{1999, 2}}},  {"5", {}, {{500, 2}}},         {"5", 0, {{5, 0}}},
        {"1.5", {}, {{150, 2}}},     {"1.125", {}, {{1125, 3}}},    {"1.239", 2, {{123, 2}}},
        {"-1.239", 2, {{-123, 2}}},  {"5.3", 0, {{5, 0}}},          {"5.", {}, {{500, 2}}},
        {" \t-2.5\n", {}, {{-250, 2}}}, {"+7", {}, {{700, 2}}},     {"1.2.3", {}, {{120, 2}}},
        {"1.9x", 1, {{19, 1}}},      {"007.0500", {}, {{70500, 4}}}, {"0.5", 5, {{50000, 5}}},
        {".5", {}, {}},              {"", {}, {}},                  {"abc", {}, {}},
        {"1,5", {}, {}},             {"--5", {}, {}},               {"1.-5", {}, {}},
        {"1.5x", {}, {}},            {"- 1", {}, {}},               {"1e3", {}, {}},
        {"99999999999999999999999999999999999999999", 0, {}},
    };
    for (const Case& c : cases) {
        std::optional<DecimalNumber> d = parsed(c.text, c.scale);
        ASSERT_EQ(d.has_value(), c.expected.has_value()) << c.text;
        if (!d) continue;
        EXPECT_EQ(d->raw, c.expected->first) << c.text;
        EXPECT_EQ(d->scale, c.expected->second) << c.text;
    }
}

// Scales past 38, whether given or implied by forty places, are errors starting "Skala desimal "
// at the span's line. The largest raw value, 2^127 − 1, reads as ...1057.27 at scale 2, and one
// unit more overflows.
TEST(DecimalText, ScalesAndValuesBeyond128BitsAreErrors) {
    for (auto [text, scale] : {std::pair<const char*, std::optional<uint32_t>>{"1", 39},
                               {"1.0000000000000000000000000000000000000000", std::nullopt},
                               {"1", 4294967295u}}) {
        auto r = parse_decimal_text(text, scale, Span{2, 4});
        ASSERT_TRUE(r.is_err()) << text;
        EXPECT_TRUE(r.error().pesan().starts_with("Skala desimal ")) << r.error().pesan();
        EXPECT_EQ(r.error().baris(), 2u);
    }
    auto over = parse_decimal_text("1701411834604692317316873037158841057.28", std::nullopt, Span{});
    ASSERT_TRUE(over.is_err());
    EXPECT_EQ(over.error().pesan(), "Nilai desimal melampaui batas 128-bit");
    std::optional<DecimalNumber> top = parsed("1701411834604692317316873037158841057.27");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->raw, kI128Max);
}

// Every text the type writes reads back to the same raw value at the same
// scale; from scale 2 up the text alone carries the scale, below it the
// scale is given as desimal_buat's second argument would give it.
TEST(DecimalText, EveryWrittenTextReadsBack) {
    // Both ends of the raw range appear at scales 0, 2 and 38, alongside small values near zero.
    const DecimalNumber cases[] = {
        {kI128Min, 2},  {kI128Max, 2},  {0, 2},         {-1, 2},       {1, 2},
        {kI128Min, 0},  {kI128Max, 0},  {kI128Min, 38}, {kI128Max, 38}, {-1, 38},
        {kI128Min + 1, 3}, {0, 0},      {-5, 1},        {0, 38},       {-1234567, 4},
    };
    for (const DecimalNumber& d : cases) {
        std::string text = decimal_to_text(d);
        // Read at its own scale, the text must give back the exact raw value.
        std::optional<DecimalNumber> with_scale = parsed(text, d.scale);
        ASSERT_TRUE(with_scale) << text;
        EXPECT_TRUE(with_scale->raw == d.raw) << text;
        // Below scale 2 a bare text would read at scale 2, so only higher scales are read back
        // without a scale.
        if (d.scale < 2) continue;
        std::optional<DecimalNumber> bare = parsed(text);
        ASSERT_TRUE(bare) << text;
        EXPECT_TRUE(bare->raw == d.raw && bare->scale == d.scale) << text;
    }
    // One unit beyond either end is still out of range, in the integer part
    // or in the whole.
    for (const char* text : {"-1701411834604692317316873037158841057.29", "1701411834604692317316873037158841057.28",
                             "-170141183460469231731687303715884105728.1"}) {
        // These overflow with the 128-bit message. The first two are one unit past the ends at
        // scale 2. The third's integer part is the whole raw minimum, so scaling it by at least
        // 100 overflows.
        auto r = parse_decimal_text(text, std::nullopt, Span{});
        ASSERT_TRUE(r.is_err()) << text;
        EXPECT_EQ(r.error().pesan(), "Nilai desimal melampaui batas 128-bit");
    }
    for (const char* text : {"-170141183460469231731687303715884105729", "170141183460469231731687303715884105728"})
        EXPECT_FALSE(parsed(text, 0)) << text;
}

TEST(DecimalText, WritesPlainAndRupiahForms) {
    struct Case {
        __int128 raw;
        uint32_t scale;
        const char* plain;
        const char* rupiah;
    };
    const Case cases[] = {
        {12345, 2, "123.45", "Rp 123,45"},
        {-5, 2, "-0.05", "-Rp 0,05"},
        {150, 2, "1.50", "Rp 1,50"},
        {15000, 4, "1.5000", "Rp 1,50"},
        {5, 0, "5.0", "Rp 5,00"},
        {0, 0, "0.0", "Rp 0,00"},
        {987654321, 2, "9876543.21", "Rp 9.876.543,21"},
        {-50, 2, "-0.50", "-Rp 0,50"},
        {100000, 2, "1000.00", "Rp 1.000,00"},
        {15, 1, "1.5", "Rp 1,50"},
        {2345, 3, "2.345", "Rp 2,35"},
        {-2345, 3, "-2.345", "-Rp 2,35"},
        {999995, 4, "99.9995", "Rp 100,00"},
        {99994999, 6, "99.994999", "Rp 99,99"},
        {UINT64_MAX, 19, "1.8446744073709551615", "Rp 1,84"},
        {static_cast<__int128>(1) << 64, 19, "1.8446744073709551616", "Rp 1,84"},
        {-(static_cast<__int128>(1) << 64), 19, "-1.8446744073709551616", "-Rp 1,84"},
        {10000000000000000000ULL, 19, "1.0000000000000000000", "Rp 1,00"},
        {12345, 20, "0.00000000000000012345", "Rp 0,00"},
        {INT64_MIN, 18, "-9.223372036854775808", "-Rp 9,22"},
        {INT64_MAX, 0, "9223372036854775807.0", "Rp 9.223.372.036.854.775.807,00"},
        {1, 38, "0.00000000000000000000000000000000000001", "Rp 0,00"},
        {kI128Max, 0, "170141183460469231731687303715884105727.0",
         "Rp 170.141.183.460.469.231.731.687.303.715.884.105.727,00"},
        {kI128Min, 2, "-1701411834604692317316873037158841057.28",
         "-Rp 1.701.411.834.604.692.317.316.873.037.158.841.057,28"},
    };
    for (const Case& c : cases) {
        // Both forms are written from the same raw value and scale.
        DecimalNumber d{c.raw, c.scale};
        EXPECT_EQ(decimal_to_text(d), c.plain);
        EXPECT_EQ(decimal_to_rupiah(d), c.rupiah) << c.plain;
    }
}

TEST(DecimalValues, MapsNumbersAndTextsBecomeDecimals) {
    auto read = [](const Value& v) {
        auto r = value_to_decimal(v, Span{});
        EXPECT_TRUE(r.is_ok());
        return r.is_ok() ? r.value() : std::nullopt;
    };
    auto map_of = [](std::vector<std::pair<std::string, Value>> entries) {
        ValueMap m;
        for (auto& [k, v] : entries) m.insert_or_assign(k, v);
        return Value::map(std::move(m));
    };
    // A plain number becomes scale 4, so 1.5 is raw 15000, and -0.00005 rounds away from zero to
    // -0.0001.
    std::optional<DecimalNumber> d = read(num(1.5));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->raw, 15000);
    EXPECT_EQ(d->scale, 4u);
    d = read(num(-0.00005));  // rounded to four places
    ASSERT_TRUE(d);
    EXPECT_EQ(decimal_to_text(*d), "-0.0001");
    // NaN, infinity and non-number kinds are not decimals and give no number, without an error.
    EXPECT_FALSE(read(num(std::nan(""))));
    EXPECT_FALSE(read(num(INFINITY)));
    EXPECT_FALSE(read(Value::boolean(true)));
    EXPECT_FALSE(read(Value::list()));

    // A map is read from "unit" and "skala". A unit past the 128-bit range saturates to the nearer
    // end, a negative scale becomes 0, and a text scale is not used, leaving the default of 2. NaN
    // reads as 0 in either entry, other keys such as "_tipe" are ignored, and fractions are cut
    // toward zero. So -7.9 and 3.9 give raw -7 at scale 3.
    d = read(map_of({{"unit", num(1e40)}, {"skala", num(-3)}}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->raw, kI128Max);
    EXPECT_EQ(d->scale, 0u);
    d = read(map_of({{"unit", num(-1e40)}, {"skala", txt("4")}}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->raw, kI128Min);
    EXPECT_EQ(d->scale, 2u);
    d = read(map_of({{"unit", num(std::nan(""))}, {"skala", num(std::nan(""))}, {"_tipe", txt("Lain")}}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->raw, 0);
    EXPECT_EQ(d->scale, 0u);
    d = read(map_of({{"unit", num(-7.9)}, {"skala", num(3.9)}}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->raw, -7);
    EXPECT_EQ(d->scale, 3u);
    // Units at and just inside the 64-bit range read exactly.
    const std::pair<double, __int128> edges[] = {
        {0x1p63, static_cast<__int128>(1) << 63},
        {-0x1p63, -(static_cast<__int128>(1) << 63)},
        {9223372036854774784.0, 9223372036854774784},
        {-0x1p64, -(static_cast<__int128>(1) << 64)},
    };
    // These units are exact doubles at and just inside 2^63, and at -2^64. Reading -2^64 exactly
    // shows the conversion does not clamp to the 64-bit range.
    for (const auto& [unit, raw] : edges) {
        d = read(map_of({{"unit", num(unit)}, {"skala", num(0)}}));
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->raw == raw) << unit;
    }

    // A scale of 1e12 is clamped to the largest 32-bit value before the check, and that clamped
    // value is the number the message reports.
    auto big = value_to_decimal(map_of({{"unit", num(1)}, {"skala", num(1e12)}}), Span{4, 4});
    ASSERT_TRUE(big.is_err());
    EXPECT_EQ(big.error().pesan(), "Skala desimal 4294967295 terlalu besar (maksimum 38)");
}

TEST(DecimalValues, ObjectsCarryTheirEntriesInOrder) {
    Value d = call("desimal_buat", {txt("19.99")}).value();
    // The display form sorts keys, while keys_of shows the map's own order: _tipe, unit, skala,
    // teks, angka.
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"_tipe", "unit", "skala", "teks", "angka"}));
    EXPECT_EQ(shown(d), R"({"_tipe": "Desimal", "angka": 19.99, "skala": 2, "teks": "19.99", "unit": 1999})");
    // A value beyond 2^53 keeps its exact text, while "unit" holds the nearest float.
    Value big = call("desimal_buat", {txt("123456789012345678.91")}).value();
    EXPECT_EQ(big.as_map().at("teks").as_text(), "123456789012345678.91");
    // desimal_ke_string follows the float in "unit", not the exact "teks", so the big value comes
    // back as ...671.68.
    EXPECT_EQ(shown(call("desimal_ke_string", {big})), "123456789012345671.68");
    // The arguments are left as they were.
    Value a = call("desimal_buat", {txt("1.00")}).value();
    std::string before = shown(a);
    // Adding a value to itself and dividing it must leave the argument map unchanged.
    ASSERT_TRUE(call("desimal_tambah", {a, a}).is_ok());
    ASSERT_TRUE(call("desimal_bagi", {a, txt("3"), num(5)}).is_ok());
    EXPECT_EQ(shown(a), before);
}

// Multiplication and division cut toward zero, so 1.5 × 2.25 = 3.375 gives 3.37 and -3.375 gives
// -3.37. A product below the last place, such as 9e-20 at scale 19, becomes zero. Division gives
// two places unless a third argument sets the scale, and plain numbers enter at scale 4, so 0.1 +
// 0.2 is "0.3000". Errors name the first argument that is not a decimal, and each carries the
// span's line.
TEST(DecimalValues, ArithmeticTruncatesAndReportsFirstBadArgument) {
    auto made = [](const char* text) { return call("desimal_buat", {txt(text)}).value(); };
    auto scaled = [](double scale) {
        ValueMap m;
        m.insert_or_assign("unit", num(1));
        m.insert_or_assign("skala", num(scale));
        return Value::map(std::move(m));
    };
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* expected;  // "teks" of the result, or the error message
    };
    const std::vector<Case> cases = {
        {"desimal_kali", {txt("1.5"), txt("2.25")}, "3.37"},
        {"desimal_kali", {txt("-1.5"), txt("2.25")}, "-3.37"},
        {"desimal_bagi", {txt("10"), txt("3")}, "3.33"},
        {"desimal_bagi", {txt("-1"), txt("3")}, "-0.33"},
        {"desimal_bagi", {txt("1"), txt("-3"), num(5)}, "-0.33333"},
        {"desimal_bagi", {txt("1.2345"), txt("1"), num(1)}, "1.2"},
        {"desimal_bagi", {txt("0.00000000000000000000000000000000000001"), txt("1"), num(38)},
         "0.00000000000000000000000000000000000001"},
        {"desimal_tambah", {num(0.1), num(0.2)}, "0.3000"},
        {"desimal_kurang", {txt("1.00"), txt("0.01")}, "0.99"},
        // Products past the 64-bit range are still exact.
        {"desimal_kali", {txt("92233720368.54775807"), txt("-2")}, "-184467440737.09551614"},
        {"desimal_kali", {txt("-46116860184273879.04"), txt("2")}, "-92233720368547758.08"},
        {"desimal_kali", {txt("0.0000000003000000000"), txt("0.0000000003000000000")}, "0.0000000000000000000"},
        {"desimal_tambah", {made("0.10"), made("0.20")}, "0.30"},
        {"desimal_tambah", {made("1.00"), scaled(100)}, "Skala desimal 100 terlalu besar (maksimum 38)"},
        {"desimal_kurang", {Value::boolean(true), Value::nihil()}, "Argumen 1 bukan Desimal valid"},
        {"desimal_kurang", {txt("1"), Value::nihil()}, "Argumen 2 bukan Desimal valid"},
        {"desimal_bagi", {txt("x"), txt("0")}, "Argumen 1 bukan Desimal valid"},
        {"desimal_bagi", {txt("1"), txt("0.000")}, "Pembagian desimal dengan angka nol"},
        {"desimal_bagi", {txt("1")}, "Fungsi 'desimal_bagi' memerlukan minimal 2 argumen (a, b)"},
        {"desimal_bagi", {txt("1"), txt("3"), num(39)}, "Skala desimal 39 terlalu besar (maksimum 38)"},
        {"desimal_kali", {txt("1701411834604692317316873037158841057.27"), txt("1.01")},
         "Nilai desimal melampaui batas 128-bit"},
        {"desimal_tambah", {txt("1701411834604692317316873037158841057.27"), txt("0.001")},
         "Nilai desimal melampaui batas 128-bit"},
    };
    for (const Case& c : cases) {
        EvalResult r = call(c.name, c.args, Span{9, 3});
        // On success the result's "teks" entry is compared, and on failure the message, so one
        // list holds both kinds of case.
        std::string got = r.is_ok() ? std::string(r.value().as_map().at("teks").as_text()) : r.error().pesan();
        EXPECT_EQ(got, c.expected) << c.name;
        if (r.is_err()) {
            EXPECT_EQ(r.error().baris(), 9u);
        }
    }
}
