// Small text helpers shared by the subcommands: trimming the lines they read
// and (from base) escaping the texts they put into generated HTML pages.
#pragma once

#include <string>
#include <string_view>

#include "base/markup_escape.hpp"

namespace tarvo {

// The text without leading and trailing ASCII white space (blank, tab, line
// ends, vertical tab, form feed).
std::string_view trim_space(std::string_view text);

}  // namespace tarvo
