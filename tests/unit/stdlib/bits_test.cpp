/*
 * Unit tests for the bit-operation and numeric-cast builtins, called straight through their
 * handlers by the builtin_call.hpp helpers. They check that each group of alias names shares one
 * handler. They check how integer_argument saturates a double into int64, how shifts wrap their
 * count and keep a 64-bit word, and how casts keep the low bits of their width. They also check
 * how round_to_f32 rounds at the edge of float's range.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "builtin_call.hpp"
#include "stdlib/bits.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

// Every name in a group must resolve to the same handler as the group's first name.
TEST(BitBuiltins, NamesShareOneHandlerEach) {
    const std::vector<std::vector<const char*>> groups = {
        {"_bit_dan", "bit_dan"},
        {"_bit_atau", "bit_atau"},
        {"_bit_xor", "bit_xor"},
        {"_bit_kiri", "bit_kiri", "geser_kiri"},
        {"_bit_kanan", "bit_kanan", "geser_kanan"},
        {"_bit_bukan", "bit_bukan"},
        {"ke_u64", "ke_usize"},
        {"ke_i64", "ke_isize"},
    };
    for (const auto& names : groups)
        for (const char* name : names) EXPECT_EQ(builtin_named(name).handler, builtin_named(names[0]).handler) << name;
    EXPECT_EQ(builtin_named("_bit_bukan").arity, 1u);
    EXPECT_EQ(builtin_named("geser_kanan").arity, 2u);
    for (const char* cast : {"ke_u8", "ke_i8", "ke_u16", "ke_i16", "ke_u32", "ke_i32", "ke_f32", "ke_f64"})
        EXPECT_EQ(builtin_named(cast).arity, 1u) << cast;
}

// Operands truncate toward zero and clamp to INT64_MIN..INT64_MAX, so 2^63 clamps down to
// INT64_MAX, infinities clamp to the ends and NaN becomes 0. A non-number fails with its type name
// and the call's Span. call's default Span is row 3, column 5.
TEST(BitBuiltins, OperandsSaturateAndTheFirstBadOneIsNamed) {
    struct Case {
        double in;
        int64_t out;
    };
    for (Case c : {Case{3.9, 3}, Case{-3.9, -3}, Case{1e30, INT64_MAX}, Case{-1e30, INT64_MIN},
                   Case{9223372036854775808.0, INT64_MAX}, Case{-9223372036854775808.0, INT64_MIN},
                   Case{NAN, 0}, Case{INFINITY, INT64_MAX}, Case{-INFINITY, INT64_MIN}}) {
        auto r = integer_argument(num(c.in), Span{});
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(r.value(), c.out) << c.in;
    }
    EXPECT_EQ(integer_argument(Value::boolean(true), Span{}).value(), 1);
    EXPECT_EQ(error_of(call("bit_xor", {Value::list(), txt("x")}, Span{4, 9})),
              "Galat Runtime [baris 4, kolom 9]: Mengharapkan angka, tetapi menerima 'daftar'");
    EXPECT_EQ(error_of(call("bit_kiri", {num(1), Value::nihil()})),
              "Galat Runtime [baris 3, kolom 5]: Mengharapkan angka, tetapi menerima 'nihil'");
}

// Counts wrap by 64: 64 acts as 0 and 65 as 1. 2^32 − 1 and 1e300 (saturated to INT64_MAX) both
// act as 63. Fractional counts truncate, and the cases expect a count of -1 or NaN to leave 1
// unchanged. Right shifts keep the sign, and 1 << 63 comes back as -2^63.
TEST(BitBuiltins, ShiftsWrapTheirCountAndKeepTheWord) {
    struct Case {
        const char* name;
        double a, n, expected;
    };
    const Case cases[] = {
        {"bit_kiri", 1, 3, 8},
        {"bit_kiri", 1, 64, 1},
        {"bit_kiri", 1, 65, 2},
        {"bit_kiri", 1, -1, 1},
        {"bit_kiri", 1, 63, -9223372036854775808.0},
        {"bit_kiri", 1, 4294967295.0, -9223372036854775808.0},
        {"bit_kiri", 1, 1e300, -9223372036854775808.0},
        {"bit_kiri", 1, 2.9, 4},
        {"bit_kiri", -1, 1, -2},
        {"bit_kanan", -16, 2, -4},
        {"bit_kanan", -1, 200, -1},
        {"bit_kanan", 9223372036854775807.0, 62, 1},
        {"bit_kanan", 1e30, 63, 0},
        {"bit_kanan", -1e30, 63, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call(c.name, {num(c.a), num(c.n)}).value().as_number(), c.expected) << c.name << " " << c.a << " " << c.n;
    EXPECT_EQ(call("bit_kiri", {num(1), num(NAN)}).value().as_number(), 1);
    EXPECT_EQ(call("bit_kiri", {Value::boolean(true), Value::boolean(true)}).value().as_number(), 2);
}

// Each cast keeps the low bits of its width and reads them signed or unsigned: 300 as u8 is 300 −
// 256 = 44, and 200 as i8 is −56. Saturation comes first, so 1e30 becomes INT64_MAX, whose low 32
// bits give u32 4294967295 and i32 -1. Results are doubles, so u64 of -1 and i64 of INT64_MAX
// round up to 2^64 and 2^63.
TEST(BitBuiltins, CastsKeepTheLowBits) {
    struct Case {
        const char* name;
        double in, expected;
    };
    const Case cases[] = {
        {"ke_u8", 300, 44},          {"ke_u8", -1, 255},         {"ke_u8", 3.7, 3},
        {"ke_i8", 200, -56},         {"ke_i8", 128, -128},       {"ke_u16", 70000, 4464},
        {"ke_i16", 32768, -32768},   {"ke_i32", 2147483648.0, -2147483648.0},
        {"ke_u32", -1, 4294967295.0}, {"ke_u32", 1e30, 4294967295.0}, {"ke_i32", 1e30, -1},
        {"ke_u64", -1, 18446744073709551616.0}, {"ke_u64", 5, 5},
        {"ke_i64", 1e30, 9223372036854775808.0}, {"ke_isize", -1e30, -9223372036854775808.0},
        {"ke_f32", 0.1, 0.10000000149011612}, {"ke_f64", 0.1, 0.1},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.name, {num(c.in)}).value().as_number(), c.expected) << c.name << " " << c.in;
    EXPECT_EQ(call("ke_u8", {num(NAN)}).value().as_number(), 0);
    EXPECT_TRUE(std::isnan(call("ke_f32", {num(NAN)}).value().as_number()));
    EXPECT_EQ(call("ke_f64", {Value::boolean(true)}).value().as_number(), 1);
}

// Rounding is to the nearest float with ties to even. 16777217 (2^24 + 1) ties down to 2^24,
// 16777219 ties up to 16777220, tiny values go to zero, and -0 keeps its sign.
TEST(BitBuiltins, SinglePrecisionRoundingAtTheEdgeOfItsRange) {
    const double max = FLT_MAX;
    const double halfway = 340282356779733661637539395458142568448.0;  // FLT_MAX + half an ulp
    EXPECT_EQ(round_to_f32(max), FLT_MAX);
    EXPECT_EQ(round_to_f32(std::nextafter(halfway, 0.0)), FLT_MAX);
    EXPECT_EQ(round_to_f32(halfway), INFINITY);  // the tie goes to the even neighbour, 2^128
    EXPECT_EQ(round_to_f32(-halfway), -INFINITY);
    EXPECT_EQ(round_to_f32(1e300), INFINITY);
    EXPECT_EQ(round_to_f32(16777217.0), 16777216.0f);
    EXPECT_EQ(round_to_f32(16777219.0), 16777220.0f);
    EXPECT_EQ(round_to_f32(1e-50), 0.0f);
    EXPECT_TRUE(std::signbit(round_to_f32(-0.0)));
}
