// Unicode letter case of UTF-8 texts: the full default mapping (one character
// may become several, "ß" upper-cases to "SS", and lower case applies the
// final-sigma rule).  Shared by the text methods and the text builtins.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

std::string utf8_to_upper(std::string_view s);
std::string utf8_to_lower(std::string_view s);

}  // namespace tarvo
