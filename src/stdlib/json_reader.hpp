// The JSON text reader of `dari_json` and of the builtins that decode JSON
// bodies: it builds program values straight from the text, with no document
// in between.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// Reads one JSON document (RFC 8259, strict: no comments, no trailing
// commas, only white space after the document, which may start with a UTF-8
// byte order mark; a NUL byte where a token would start ends the text) into a
// new value.  Objects become maps in the order of their members, a repeated
// key keeping its first place and its last value; `-0` reads as 0 and
// `-0.0` as -0.0.  Nesting of kMaxJsonReadDepth levels or more is refused.
// Failures are "JSON tidak valid: {}" at `span`.
inline constexpr size_t kMaxJsonReadDepth = 128;
Result<Value, ControlFlow> read_json_text(std::string_view text, Span span);

// The bytes that end a plain run inside a JSON string, for its reader and
// its writer: the quote, the backslash, control characters and the bytes of
// multi-byte characters.
inline constexpr std::array<bool, 256> kJsonStringStops = [] {
    std::array<bool, 256> stops{};
    for (size_t b = 0; b < 256; ++b) stops[b] = b < 0x20 || b == '"' || b == '\\' || b >= 0x80;
    return stops;
}();

// The message of a syntax error found on reading the byte at `offset` of
// `text` (offset == text.size(): the text ended first), with its line and
// column (both from 1, the column in characters).
std::string json_syntax_error_message(std::string_view text, size_t offset);

}  // namespace tarvo
