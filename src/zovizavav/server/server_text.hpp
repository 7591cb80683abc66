// Text helpers the database servers and the database command share: Unicode
// White_Space trimming and splitting (tab to carriage return, space, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo::db {

bool is_white_space(char32_t c);
std::string_view trim_white(std::string_view s);
// The words of `s`, cut at runs of white space; none for a blank text.
std::vector<std::string> split_white(std::string_view s);

}  // namespace tarvo::db
