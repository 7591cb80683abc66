#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "builtin_call.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

namespace {

uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }

}  // namespace

// Whole numbers written as plain digits, around the widths where an exact
// sum of the digits stops being possible, come out bit for bit as the C
// library reads them, whatever the sign, leading zeros and white space.
TEST(NumberText, DigitsReadAsTheLibraryReadsThem) {
    std::vector<std::string> digits = {"0", "00", "7", "0007", "42", "4294967296", "999999999999999",
                                       "1000000000000000", "9007199254740993", "18446744073709551617",
                                       "123456789012345678901234567890"};
    std::mt19937_64 random(14);
    for (size_t width = 1; width <= 19; ++width) {
        std::string d;
        for (size_t i = 0; i < width; ++i) d += static_cast<char>('0' + random() % 10);
        digits.push_back(d);
    }
    for (const std::string& d : digits) {
        for (const char* sign : {"", "+", "-"}) {
            const std::string number = sign + d;
            const double expected = std::strtod(number.c_str(), nullptr);
            for (const char* around : {"", " ", "\t\n", "\xC2\xA0"}) {
                const std::string text = around + number + around;
                EvalResult r = call("ke_angka", {Value::text(text)});
                ASSERT_TRUE(r.is_ok()) << text;
                ASSERT_TRUE(r.value().is_number()) << text;
                EXPECT_EQ(bits_of(r.value().as_number()), bits_of(expected)) << "'" << text << "'";
            }
        }
    }
}

TEST(NumberText, TextsThatAreNoNumberAreRefused) {
    for (const char* text : {"", " ", "+", "-", "1 2", "12a", "a12", "1_000", "--1", "+-1", "0x10", "\xC2\xA0"}) {
        EvalResult r = call("ke_angka", {Value::text(text)});
        EXPECT_FALSE(r.is_ok()) << "'" << text << "'";
    }
}
