// The VM's fixed-point decimal: alignment, truncation, the text form and the
// refusals.
#include <gtest/gtest.h>

#include "compiler/decimal.hpp"

namespace tarvo {
namespace {

// The value is raw / 10^skala, so dec(225, 2) is 2.25.
Desimal dec(__int128 raw, uint8_t skala) { return Desimal{raw, skala}; }

// Operands are aligned to the larger skala: 1.5 becomes 150 at skala 2, and 150 + 225 = 375 gives
// "3.75". Products and quotients are truncated toward zero: 3.375 becomes 3.37, -2.25 at skala 1
// becomes -2.2, and -7 / 2 gives -3.
TEST(Desimal, OperationsAlignToTheLargerSkalaAndTruncate) {
    struct Case {
        const char* name;
        Result<Desimal, std::string> (*op)(const Desimal&, const Desimal&);
        Desimal a, b;
        const char* expected;
    };
    const Case cases[] = {
        {"1.5 + 2.25", decimal_add, dec(15, 1), dec(225, 2), "3.75"},
        {"1.5 - 2.25", decimal_sub, dec(15, 1), dec(225, 2), "-0.75"},
        {"1.5 * 2.25", decimal_mul, dec(15, 1), dec(225, 2), "3.37"},
        {"-1.5 * 1.5", decimal_mul, dec(-15, 1), dec(15, 1), "-2.2"},
        {"1.00 / 3", decimal_div, dec(100, 2), dec(3, 0), "0.33"},
        {"1 / 3", decimal_div, dec(1, 0), dec(3, 0), "0"},
        {"-7 / 2", decimal_div, dec(-7, 0), dec(2, 0), "-3"},
    };
    for (const Case& c : cases) {
        auto r = c.op(c.a, c.b);
        ASSERT_TRUE(r.is_ok()) << c.name;
        EXPECT_EQ(decimal_format(r.value()), c.expected) << c.name;
    }
    // The -2.2 text matches raw -22, which is truncation toward zero, not rounding down to -23.
    EXPECT_EQ(decimal_mul(dec(-15, 1), dec(15, 1)).value().nilai_mentah, -22);
}

TEST(Desimal, RefusesZeroDivisorsAndSkalaBeyondTheRange) {
    EXPECT_EQ(decimal_div(dec(1, 0), dec(0, 2)).error(), "Galat: Pembagian dengan nol pada tipe Desimal Tarvo-Lang");
    // Shifting an unsigned 1 to bit 127 and casting gives -2^127, the smallest __int128.
    const __int128 min = static_cast<__int128>(static_cast<unsigned __int128>(1) << 127);
    // -2^127 aligned to skala 1 wraps to zero: refused like a zero divisor.
    EXPECT_EQ(decimal_div(dec(1, 1), dec(min, 0)).error(), "Galat: Pembagian dengan nol pada tipe Desimal Tarvo-Lang");
    // A skala of 39 is refused before any arithmetic.
    EXPECT_EQ(decimal_add(dec(1, 39), dec(1, 0)).error(), "Galat: Skala Desimal melebihi 38");
    // The smallest raw value divided by -1 wraps instead of trapping.
    EXPECT_EQ(decimal_div(dec(min, 0), dec(-1, 0)).value().nilai_mentah, min);
}

// The fraction is zero-padded to skala digits and the sign is kept for magnitudes under one, so -5
// at skala 2 is "-0.05"; a skala above 38 falls back to the debug form.
TEST(Desimal, TextForm) {
    struct Case {
        Desimal d;
        const char* text;
    };
    const Case cases[] = {{dec(12345, 2), "123.45"}, {dec(7, 0), "7"},         {dec(100, 2), "1.00"},
                          {dec(-5, 2), "-0.05"},     {dec(0, 3), "0.000"},     {dec(-50, 2), "-0.50"},
                          {dec(150, 40), "Desimal { nilai_mentah: 150, skala: 40 }"}};
    for (const Case& c : cases) EXPECT_EQ(decimal_format(c.d), c.text);
    EXPECT_EQ(decimal_debug(dec(150, 2)), "Desimal { nilai_mentah: 150, skala: 2 }");
}

}  // namespace
}  // namespace tarvo
