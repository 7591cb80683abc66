// Pie charts: labelled slices with positive finite values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

struct PieSlice {
    std::string label;
    double value = 0;
};

struct PieChart {
    std::vector<PieSlice> slices;
    std::optional<std::string> title;
    bool show_data = false;
};

// A model when the text has a "pie" header line and at least one slice, so
// that an empty pie falls through to the next parser.
std::optional<PieChart> diagram_parse_pie(std::string_view text);

}  // namespace tarvo::office
