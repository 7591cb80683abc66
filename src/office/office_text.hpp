// Characters of office texts: texts stay UTF-8 std::string, but the office
// formats count, compare and look ahead in Unicode scalar values, so their
// parsers and layout code work on the decoded form and encode the result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

// The scalar values of a UTF-8 text; ill-formed bytes read as U+FFFD each.
std::u32string decode_chars(std::string_view text);
std::string encode_chars(std::u32string_view chars);

// Unicode White_Space (tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);
// Unicode Alphabetic or a number of any script (Nd, Nl, No).
bool is_alphanumeric(char32_t c);

// The text without White_Space at either end.
std::string_view trim_white_space(std::string_view text);
// The words of the text, cut at runs of White_Space; none for a blank text.
std::vector<std::string> split_white_space(std::string_view text);

}  // namespace tarvo::office
