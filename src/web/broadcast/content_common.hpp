// Helpers the content and officiating builtins share: fields of an options
// map read by the argument reader's rules, 32-bit sums that stay at the ends
// of their range, and the short random ids.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/broadcast/studio_args.hpp"

namespace tarvo {

// Entry `key` of an options map as an integer of type Int, when it is an `angka`.
template <class Int>
std::optional<Int> option_integer(const ValueMap& options, std::string_view key) {
    auto it = options.find(key);
    if (it == options.end() || !it->second.is_number()) return std::nullopt;
    return saturate_to<Int>(it->second.as_number());
}

// Entry `key` of an options map as a number, when it is an `angka`.
std::optional<double> option_number(const ValueMap& options, std::string_view key);

// a + b held to the signed 32-bit range: points and frame offsets stop at
// the range's ends rather than wrapping to the other sign.
inline int32_t saturating_add(int32_t a, int32_t b) noexcept {
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

// a + b held to the unsigned 32-bit range.
inline uint32_t saturating_add(uint32_t a, uint32_t b) noexcept {
    return a > std::numeric_limits<uint32_t>::max() - b ? std::numeric_limits<uint32_t>::max() : a + b;
}

// `prefix` + the first `digits` lower-case hexadecimal digits of a fresh
// version-4 UUID.
std::string broadcast_short_id(std::string_view prefix, size_t digits = 6);

// `x` with exactly one digit after the point, nearest tenth with ties to
// even; "NaN", "inf" and "-inf" for the special values.
std::string one_decimal(double x);

// `text` with every ASCII space written as "_", as ids and titles built from
// names have it.
std::string spaces_to_underscores(std::string text);

// A `daftar` of `teks` values.
Value text_list(const std::vector<std::string>& texts);

// The display texts of the elements when `v` is a `daftar`, else nothing.
std::optional<std::vector<std::string>> text_list_of(const Value& v);

}  // namespace tarvo
