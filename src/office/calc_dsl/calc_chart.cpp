/*
 * Renders a chart of a spreadsheet-language workbook as SVG text. calc_render_chart_svg checks the
 * chart index and that a first sheet exists, then reads the chart's label and data ranges from
 * sheet 0 through calc_sheet_range_values. It turns the data texts into finite numbers and picks
 * the pie or line writer from the chart's kind, falling back to bars. The bar and line writers
 * share the grid and label helpers and one scale: the largest value, or 1 when that is not above
 * 1. The pie writer divides by the sum instead. All output is appended to one string that opens
 * and closes the svg element.
 */
#include "office/calc_dsl/calc_chart.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "office/dsl/dsl_lines.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

// A range read cell by cell, so its size is bounded before anything is
// allocated: "A1:A4000000000" is a valid range of four thousand million.
constexpr uint64_t kMaxRangeCells = 100'000;

// The plot spans x 70 to 600, matching the grid lines' x1 and x2, and is 250 high. Bars and line
// points rise from the baseline at y 300 up to y 50.
constexpr double kLeft = 70;
constexpr double kPlotWidth = 530;
constexpr double kPlotHeight = 250;
constexpr double kBaseline = 300;

// The shortest text that reads back as the same number, without exponent.
std::string plain(double x) {
    // Large enough for any finite double in fixed notation; the longest, the tiniest subnormals,
    // need a little over 320 characters.
    char digits[400];
    const auto printed = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::fixed);
    return std::string(digits, printed.ptr);
}

// Coordinates are printed to one decimal; bar values and grid numbers to none.
std::string one_decimal(double x) { return format_fixed(x, 1); }
std::string whole(double x) { return format_fixed(x, 0); }

// Values that are not finite count as 0, like unreadable text: NaN and
// infinities would end up in attributes that no SVG reader takes.
double chart_value(const std::string& text) {
    // Text that parse_number_text rejects yields nothing, which also becomes 0.
    const auto number = parse_number_text(text);
    return number && std::isfinite(*number) ? *number : 0;
}

void write_grid(std::string& out, double scale) {
    // Five dashed lines at quarter steps: y is 50, 112.5, 175, 237.5 and 300. Line m is labelled
    // (4 − m) quarters of the scale, so the top reads the scale and the baseline reads 0. For
    // example, scale 200 gives 200, 150, 100, 50, 0. Each label sits 4 units lower than its line.
    for (int m = 0; m <= 4; ++m) {
        const double y = m * kPlotHeight * 0.25 + 50;
        fmt::format_to(std::back_inserter(out),
                       "  <line x1=\"70\" y1=\"{0}\" x2=\"600\" y2=\"{0}\" stroke=\"#e2e8f0\" stroke-dasharray=\"3,3\" />\n"
                       "  <text x=\"62\" y=\"{1}\" text-anchor=\"end\" font-size=\"11\" fill=\"#64748b\">{2}</text>\n",
                       plain(y), plain(y + 4), whole((4 - m) * (scale * 0.25)));
    }
}

void write_label(std::string& out, double x, const std::string& label) {
    fmt::format_to(std::back_inserter(out),
                   "  <text x=\"{}\" y=\"335\" text-anchor=\"middle\" font-size=\"11\" fill=\"#334155\">{}</text>\n",
                   one_decimal(x), dsl_html_escape(label));
}

const std::string& palette_colour(const DslChart& chart, size_t k) {
    // Colours repeat when there are more values than entries. With three colours, five bars use
    // entries 0, 1, 2, 0, 1.
    return chart.color_palette[k % chart.color_palette.size()];
}

void write_bars(std::string& out, const DslChart& chart, const std::vector<double>& values,
                const std::vector<std::string>& labels, double scale) {
    write_grid(out, scale);
    // The caller guarantees at least one value, so the slot division never divides by zero. With
    // four values, slot is 132.5 and width is min(86.125, 50) = 50, so the first bar's x is 41.25
    // + 70 = 111.25.
    const double slot = kPlotWidth / static_cast<double>(values.size());
    const double width = std::min(0.65 * slot, 50.0);
    for (size_t k = 0; k < values.size(); ++k) {
        const double v = values[k];
        // Bars are at least 2 high, so zero or negative values still show as a sliver. A value of
        // 100 at scale 200 is 125 high.
        const double h = std::max(v / scale * kPlotHeight, 2.0);
        const double x = (slot - width) * 0.5 + (static_cast<double>(k) * slot + kLeft);
        const double y = kBaseline - h;
        fmt::format_to(std::back_inserter(out),
                       "  <rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" rx=\"3\" />\n"
                       "  <text x=\"{}\" y=\"{}\" text-anchor=\"middle\" font-size=\"10\" font-weight=\"600\" "
                       "fill=\"#1e293b\">{}</text>\n",
                       one_decimal(x), one_decimal(y), one_decimal(width), one_decimal(h),
                       dsl_html_escape(palette_colour(chart, k)), one_decimal(x + width * 0.5), one_decimal(y - 6),
                       whole(v));
        // Labels come from a separate range and can be fewer or more than the values. Extra labels
        // are ignored, and bars without one are left unlabelled.
        if (k < labels.size()) write_label(out, x + width * 0.5, labels[k]);
    }
}

void write_line(std::string& out, const std::vector<double>& values, const std::vector<std::string>& labels,
                double scale) {
    write_grid(out, scale);
    // A single value would give a zero divisor, so it uses the full width. Its only point is k = 0
    // at x 70. Five values step 132.5 and end at x 600.
    const double step = values.size() == 1 ? kPlotWidth : kPlotWidth / static_cast<double>(values.size() - 1);
    const auto point = [&](size_t k) {
        // y = 300 − v / scale × 250, so the largest value above 1 touches y 50.
        return std::pair{static_cast<double>(k) * step + kLeft, values[k] / scale * -kPlotHeight + kBaseline};
    };
    std::string points;
    for (size_t k = 0; k < values.size(); ++k) {
        const auto [x, y] = point(k);
        if (k > 0) points += ' ';
        points += one_decimal(x) + "," + one_decimal(y);
    }
    // The polyline is written before the circles so the markers paint over it.
    fmt::format_to(std::back_inserter(out),
                   "  <polyline points=\"{}\" fill=\"none\" stroke=\"#185abd\" stroke-width=\"3\" "
                   "stroke-linecap=\"round\" />\n",
                   points);
    for (size_t k = 0; k < values.size(); ++k) {
        const auto [x, y] = point(k);
        fmt::format_to(std::back_inserter(out),
                       "  <circle cx=\"{}\" cy=\"{}\" r=\"5\" fill=\"#185abd\" stroke=\"#ffffff\" stroke-width=\"2\" />\n",
                       one_decimal(x), one_decimal(y));
        if (k < labels.size()) write_label(out, x, labels[k]);
    }
}

void write_pie(std::string& out, const DslChart& chart, const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    // Slices are fractions of the sum, floored at 1. Values 1, 1, 2 give sweeps of π/2, π/2 and π,
    // while a lone 0.5 fills only half the circle.
    const double total = sum > 1 ? sum : 1;
    double angle = 0;
    for (size_t k = 0; k < values.size(); ++k) {
        // Angles start on the positive x axis around the centre (320, 190) with radius 110. SVG's
        // y points down and the sweep flag is 1, so slices advance clockwise on screen.
        const double sweep = values[k] / total * 2 * std::numbers::pi;
        const double x1 = std::cos(angle) * 110 + 320;
        const double y1 = std::sin(angle) * 110 + 190;
        angle += sweep;
        const double x2 = std::cos(angle) * 110 + 320;
        const double y2 = std::sin(angle) * 110 + 190;
        fmt::format_to(std::back_inserter(out),
                       "  <path d=\"M 320,190 L {},{} A 110,110 0 {},1 {},{} Z\" fill=\"{}\" stroke=\"#ffffff\" "
                       "stroke-width=\"2\" />\n",
                       plain(x1), plain(y1), sweep > std::numbers::pi ? 1 : 0, plain(x2), plain(y2),
                       dsl_html_escape(palette_colour(chart, k)));
    }
}

}  // namespace

std::vector<std::string> calc_sheet_range_values(const CalcDslSheet& sheet, std::string_view range) {
    const size_t colon = range.find(':');
    // The range needs exactly one colon; "A1" and "A1:B2:C3" give no values.
    if (colon == std::string_view::npos || range.find(':', colon + 1) != std::string_view::npos) return {};
    const auto from = parse_cell_reference(trim_white_space(range.substr(0, colon)));
    const auto to = parse_cell_reference(trim_white_space(range.substr(colon + 1)));
    if (!from || !to) return {};
    // minmax makes a reversed range such as "B5:A2" read the same as "A2:B5".
    const auto [r1, r2] = std::minmax(from.value().first, to.value().first);
    const auto [c1, c2] = std::minmax(from.value().second, to.value().second);
    // Widening to 64 bits keeps the + 1 from wrapping when the range spans the full 32-bit row
    // space.
    const uint64_t rows = uint64_t{r2} - r1 + 1;
    const uint64_t cols = uint64_t{c2} - c1 + 1;
    // Each side is checked before the product, so rows × cols is at most 10^10 and cannot
    // overflow. For example, 60,000 rows × 2 columns = 120,000 is rejected.
    if (rows > kMaxRangeCells || cols > kMaxRangeCells || rows * cols > kMaxRangeCells) return {};
    std::vector<std::string> values;
    values.reserve(rows * cols);
    // The loop counters are 64-bit, so `r <= r2` still ends when r2 is the largest 32-bit index.
    for (uint64_t r = r1; r <= r2; ++r)
        for (uint64_t c = c1; c <= c2; ++c) {
            // Cells are keyed by their A1 text, so each lookup rebuilds the reference text.
            const auto cell = sheet.cells.find(cell_reference_text(static_cast<uint32_t>(r), static_cast<uint32_t>(c)));
            values.push_back(cell == sheet.cells.end() ? std::string() : cell->second);
        }
    return values;
}

Result<std::string, std::string> calc_render_chart_svg(const CalcDslWorkbook& workbook, size_t index) {
    // The index is checked before the sheets, so a bad index reports that error even on an empty
    // workbook.
    if (index >= workbook.charts.size()) return Err(fmt::format("Grafik indeks {} tidak ditemukan", index));
    if (workbook.sheets.empty()) return Err(std::string("Buku kerja tidak memiliki lembar data"));
    const DslChart& chart = workbook.charts[index];
    const CalcDslSheet& sheet = workbook.sheets[0];
    const std::vector<std::string> labels = calc_sheet_range_values(sheet, chart.label_range);
    const std::vector<std::string> texts = calc_sheet_range_values(sheet, chart.data_range);
    // Any valid range holds at least one cell, blank cells included. Empty therefore means a
    // malformed or oversized range, and this check keeps max_element and the writers' divisions
    // away from an empty vector.
    if (labels.empty() || texts.empty()) return Err(std::string("Rentang data atau label kosong untuk grafik"));
    std::vector<double> values;
    values.reserve(texts.size());
    for (const std::string& text : texts) values.push_back(chart_value(text));
    // If all values are at most 1, including all negative, the scale is 1.
    const double top = *std::max_element(values.begin(), values.end());
    const double scale = top > 1 ? top : 1;

    std::string out =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 640 360\" style=\"width:100%; height:auto; "
        "background:#ffffff; border-radius:6px; box-shadow:0 2px 8px rgba(0,0,0,0.08); "
        "font-family:var(--font-ui, sans-serif);\">\n";
    out += "  <text x=\"320\" y=\"30\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\" fill=\"#0f172a\">" +
           dsl_html_escape(chart.title) + "</text>\n";
    // Kinds are compared exactly, in English or Indonesian. Any other kind, including an empty
    // one, draws bars.
    if (chart.kind == "pie" || chart.kind == "lingkaran") write_pie(out, chart, values);
    else if (chart.kind == "line" || chart.kind == "garis") write_line(out, values, labels, scale);
    else write_bars(out, chart, values, labels, scale);
    out += "</svg>\n";
    return out;
}

}  // namespace tarvo::office
