// Pieces of the scalar function table shared with the date functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

// An optional sign then decimal digits, nothing else, within 64 bits.
std::optional<int64_t> parse_decimal_integer(std::string_view s);

// The local clock as "%Y-%m-%d %H:%M:%S" and as "%Y-%m-%d".
std::string local_timestamp_text();
std::string local_date_text();
// EXTRACT of a unit (display text) from a date (display text).
DbValue extract_date_part(std::string_view unit, std::string_view date);
// MAKE_DATE of the display texts of year, month and day.
std::string make_date_text(std::string_view year, std::string_view month, std::string_view day);

}  // namespace tarvo::db
