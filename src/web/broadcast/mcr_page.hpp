// The master control room page of a studio, and the escaping of the texts
// the studio model puts into markup.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// The text with &, <, >, " and ' written as character references, safe both
// between tags and inside a quoted attribute value.
std::string broadcast_markup_escape(std::string_view text);

// The page for a studio named `name` with `program` and `preview` on its
// buses; the three values are escaped here.
std::string render_mcr_html(std::string_view name, std::string_view program, std::string_view preview);

}  // namespace tarvo
