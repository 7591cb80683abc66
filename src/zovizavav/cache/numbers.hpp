// Decimal number readers of the cache commands and the counters: an optional
// sign and ASCII digits within the target type, nothing else; a float in the
// usual decimal notation (also inf and NaN).  The failure texts are the
// reasons the cache commands quote after their own prefix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tarvo::db {

// "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type", "number too small to fit in
// target type".
Result<int64_t, std::string> parse_i64_decimal(std::string_view text);
// As above; a minus sign is an invalid digit.
Result<uint64_t, std::string> parse_u64_decimal(std::string_view text);
// "cannot parse float from empty string", "invalid float literal"; a
// magnitude beyond the range reads as infinity.
Result<double, std::string> parse_f64_decimal(std::string_view text);

}  // namespace tarvo::db
