// Plain text of inline markup, for places that show no styling (diagram
// labels, measured cells, titles), and the sharing of a table's width among
// its columns by the length of their plain text.  Unlike the run parser this
// works by repeated search and replace over the whole text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

std::string strip_inline_markup(std::string_view text);

// One width per column (at least one), summing to the total within 0.1: each
// column weighted by its longest plain cell, raised to a minimum, the rest
// given to (or taken from) the widest column.
std::vector<float> compute_table_column_widths(const std::vector<std::string>& header,
                                               const std::vector<std::vector<std::string>>& rows, float total_width);

}  // namespace tarvo::office
