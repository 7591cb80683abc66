// Conversions of numbers (`angka`, 64-bit floats) to integers.  Every place
// that turns a number into a count, an index or a bound goes through these, so
// NaN and out-of-range numbers behave the same everywhere and no conversion is
// undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>

namespace tarvo {

// Truncation toward zero, saturating at the int64 limits; NaN gives 0.
inline int64_t double_to_int64_saturating(double x) noexcept {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775808.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// A number as an address or a count: NaN and negative numbers give 0, numbers
// at or above 2^64 give 2^64 - 1, anything else is truncated toward zero.
inline uint64_t to_address(double x) noexcept {
    if (std::isnan(x) || x <= 0.0) return 0;
    if (x >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(x);
}

// The remainder of the `%` operator: fmod (truncated quotient, the sign of
// `l`), computed in integers when both operands are whole numbers that a
// double holds exactly, which is the common case and much cheaper.
inline double number_modulo(double l, double r) noexcept {
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (l > -kExact && l < kExact && r > -kExact && r < kExact) {
        auto li = static_cast<int64_t>(l);
        auto ri = static_cast<int64_t>(r);
        if (static_cast<double>(li) == l && static_cast<double>(ri) == r && ri != 0) {
            double m = static_cast<double>(li % ri);
            return m == 0 ? std::copysign(0.0, l) : m;
        }
    }
    return std::fmod(l, r);
}

}  // namespace tarvo
