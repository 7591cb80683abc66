// Typed argument values: reading a command-line word as one of the value types,
// and writing a numeric default as the text that reads back to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "cli/args/spec.hpp"

namespace tarvo::args {

// Path and text values are strings, flags booleans, unsigned integers uint64_t,
// signed integers int64_t and floats double (an F32 is rounded to float first).
struct ParsedValue {
    ValueType type = ValueType::Text;
    std::variant<std::string, bool, uint64_t, int64_t, double> value;

    std::optional<std::string> as_string() const;
    std::optional<bool> as_bool() const;
    std::optional<uint64_t> as_unsigned() const;
    std::optional<int64_t> as_signed() const;
    std::optional<double> as_float() const;
};

// Reads `word` as a value of `type` (not Flag).  The error is the reason shown
// after "invalid value '...' for '...': ".
Result<ParsedValue, std::string> parse_value(ValueType type, std::string_view word);

// The decimal text of a numeric default: integers without grouping or leading
// zeros, floats in the shortest form that reads back to the same value of their
// own width, with no ".0" on whole numbers.  A text default is returned as is.
std::string option_default_text(ValueType type, const DefaultValue& value);

}  // namespace tarvo::args
