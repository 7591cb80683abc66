/*
 * Reads signed, unsigned and floating decimal text. Both integer readers strip the sign and pass
 * the rest to digits_value, which accepts only ASCII digits and checks the magnitude against a
 * limit; the sign only picks that limit and the error text. The float reader sets the sign aside,
 * recognises the infinity and NaN words, filters the characters, parses with from_chars and
 * applies the sign last.
 */
#include "zovizavav/cache/numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

namespace {

// The digits' value, or the reason; `limit` is the largest magnitude allowed.
Result<uint64_t, std::string> digits_value(std::string_view digits, uint64_t limit, bool negative) {
    uint64_t n = 0;
    for (char c : digits) {
        // Every character is checked before from_chars runs, so an inner sign or space fails here
        // and from_chars never stops short of the end.
        if (c < '0' || c > '9') return Err(std::string("invalid digit found in string"));
    }
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec == std::errc::result_out_of_range || n > limit)
        return Err(std::string(negative ? "number too small to fit in target type"
                                        : "number too large to fit in target type"));
    return n;
}

}  // namespace

Result<int64_t, std::string> parse_i64_decimal(std::string_view t) {
    if (t.empty()) return Err(std::string("cannot parse integer from empty string"));
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        t.remove_prefix(1);
        if (t.empty()) return Err(std::string("invalid digit found in string"));
    }
    // The negative limit is one larger: "-9223372036854775808" passes, while "9223372036854775808"
    // fails as too large.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    auto n = digits_value(t, limit, negative);
    if (n.is_err()) return Err(n.release_error());
    const uint64_t m = n.value();
    // The negation wraps in unsigned arithmetic: m = 2^63 gives 2^63, which converts to INT64_MIN.
    return negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
}

Result<uint64_t, std::string> parse_u64_decimal(std::string_view t) {
    if (t.empty()) return Err(std::string("cannot parse integer from empty string"));
    // Only a plus is stripped, so a leading minus reaches digits_value and fails as an invalid
    // digit.
    if (t[0] == '+') {
        t.remove_prefix(1);
        if (t.empty()) return Err(std::string("invalid digit found in string"));
    }
    return digits_value(t, std::numeric_limits<uint64_t>::max(), false);
}

Result<double, std::string> parse_f64_decimal(std::string_view t) {
    if (t.empty()) return Err(std::string("cannot parse float from empty string"));
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // The words are matched in upper case, and the sign is already off, so "-inf" ends as negative
    // infinity.
    const std::string word = upper(t);
    double x = 0;
    if (word == "INF" || word == "INFINITY") {
        x = std::numeric_limits<double>::infinity();
    } else if (word == "NAN") {
        x = std::numeric_limits<double>::quiet_NaN();
    } else {
        // Only digits, one point and an exponent: no hexadecimal form.
        if (t.empty() || t.find_first_not_of("0123456789.eE+-") != std::string_view::npos)
            return Err(std::string("invalid float literal"));
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x, std::chars_format::general);
        if (end != t.data() + t.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
            return Err(std::string("invalid float literal"));
        if (ec == std::errc::result_out_of_range) {
            // Too large reads as infinity, too small as zero.
            const bool tiny = t.find_first_of("eE") != std::string_view::npos &&
                              t[t.find_first_of("eE") + 1] == '-';
            // The exponent's sign decides: "1e-400" gives 0.0 and "1e400" gives infinity; a
            // leading minus then turns them into -0.0 and negative infinity.
            x = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        }
    }
    return negative ? -x : x;
}

}  // namespace tarvo::db
