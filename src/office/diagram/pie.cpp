// The pie chart parser.  Every line starting "pie" is a header, wherever it
// stands.  A slice is kept only when its value is finite and above zero: an
// infinite slice would leave every other slice a share of zero and the
// drawing NaN angles.
#include "office/diagram/pie.hpp"

#include <cmath>

#include "office/diagram/diagram_lines.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

// pie [showData] [title TEXT]
void read_pie_header(PieChart& chart, std::string_view line) {
    if (line.find("showData") != std::string_view::npos) chart.show_data = true;
    if (const auto title = split_first(line, "title")) {
        const std::string_view text = trim_white_space(title->second);
        if (!text.empty()) chart.title = chart_title_text(text);
    }
}

// LABEL : VALUE
void read_slice(PieChart& chart, std::string_view line) {
    const auto colon = split_first(line, ":");
    const std::string_view label = trim_white_space(trim_chart_quotes(trim_white_space(colon->first)));
    const auto value = read_decimal_f64(trim_white_space(colon->second));
    if (label.empty() || !value || !std::isfinite(*value) || *value <= 0) return;
    chart.slices.push_back({std::string(label), *value});
}

}  // namespace

std::optional<PieChart> diagram_parse_pie(std::string_view text) {
    PieChart chart;
    bool inside = false;
    for (std::string_view line : diagram_lines(text)) {
        if (line.starts_with("pie")) {
            inside = true;
            read_pie_header(chart, line);
        } else if (!inside) {
            continue;
        } else if (auto title = diagram_title(line, true)) {
            chart.title = std::move(title);
        } else if (line.find(':') != std::string_view::npos) {
            read_slice(chart, line);
        }
    }
    if (chart.slices.empty()) return std::nullopt;
    return chart;
}

}  // namespace tarvo::office
