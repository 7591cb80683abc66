/*
 * Checks that TRY unwraps a successful Result into its value and makes the enclosing function
 * return early on failure, carrying the error unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/result.hpp"

using tarvo::Err;
using tarvo::Result;

namespace {

Result<int, std::string> half(int x) {
    if (x % 2) return Err(std::string("ganjil"));
    return x / 2;
}

Result<int, std::string> quarter(int x) {
    // For 6, half gives 3, then the second half fails with ganjil.
    int h = TRY(half(x));
    return TRY(half(h));
}

}  // namespace

TEST(Result, TryPassesValuesAndFailuresUp) {
    EXPECT_EQ(quarter(8).value(), 2);
    auto r = quarter(6);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error(), "ganjil");
    Result<std::string, std::string> same = Err(std::string("x"));
    EXPECT_TRUE(same.is_err());
}
