// The small text services the developer tools share: lines of a source text,
// Unicode white space at the ends of a line, and the Unicode character classes
// their word and name rules are defined in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// The text cut at each line feed, a carriage return just before it dropped; a
// last piece without a line feed is a line, and a final line feed starts none.
std::vector<std::string_view> split_source_lines(std::string_view text);

// The text without Unicode white space (the White_Space property) at its ends.
std::string_view trim_unicode_space(std::string_view text);

bool is_unicode_alphabetic(char32_t c);
// The numeric general categories: decimal digits, letter numbers, other numbers.
bool is_unicode_numeric(char32_t c);
bool is_unicode_uppercase(char32_t c);
bool is_unicode_lowercase(char32_t c);

}  // namespace tarvo
