// Small text helpers shared by the subcommands: trimming the lines they read
// and escaping the texts they put into generated HTML pages.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// The text without leading and trailing ASCII white space (blank, tab, line
// ends, vertical tab, form feed).
std::string_view trim_space(std::string_view text);

// The text with &, <, >, " and ' written as character references, safe both
// between tags and inside a quoted attribute value.
std::string html_escape(std::string_view text);

}  // namespace tarvo
