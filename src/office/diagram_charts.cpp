// Pie and gantt chart drawing.
#include "office/diagram_charts.hpp"
#include "office/diagram_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace tarvo::office {

namespace {

// Slice and legend colours are taken by index modulo 8, so a ninth slice reuses the first colour.
constexpr PdfRgb kChartPalette[8] = {
    {0.12f, 0.45f, 0.85f}, {0.12f, 0.68f, 0.42f}, {0.92f, 0.58f, 0.12f}, {0.85f, 0.25f, 0.3f},
    {0.55f, 0.3f, 0.75f},  {0.1f, 0.65f, 0.75f},  {0.85f, 0.4f, 0.65f},  {0.4f, 0.5f, 0.6f},
};
constexpr PdfRgb kChartWhite = {1, 1, 1};

// The fill goes in first and the outline second, so the outline is drawn on top of the fill.
void chart_filled_box(std::vector<PdfElement>& els, float x, float y, float w, float h, PdfRgb fill, PdfRgb outline) {
    pdf_page_add_rect(els, x, y, w, h, true, fill);
    pdf_page_add_rect(els, x, y, w, h, false, outline);
}

// Draws a 22-unit band hanging below y, with a 3.5-wide accent stroke on its left edge and the
// title baseline 15 units down. Callers place their panels from y - 36 downward, which leaves a
// 14-unit gap under the band.
void chart_title_bar(std::vector<PdfElement>& els, float left_x, float y, float width, const std::string& title) {
    chart_filled_box(els, left_x, y - 22, width, 22, {0.92f, 0.95f, 0.99f}, {0.18f, 0.42f, 0.76f});
    pdf_page_add_line(els, left_x, y - 22, left_x, y, 3.5f, {0.1f, 0.45f, 0.9f});
    pdf_page_add_text(els, title, left_x + 12, y - 15, 9.5f, true, {0.08f, 0.22f, 0.48f});
}

// Both numbers are always passed, and a format that uses only one ignores the other. Output longer
// than 63 characters is cut off by snprintf.
std::string chart_format(const char* format, double a, double b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

}  // namespace

float pdf_draw_pie_chart(PdfDocument& doc, const PieChart& chart, float left_x, float top_y, float width,
                         float page_height) {
    if (chart.slices.empty()) return top_y;
    // Reserves 202 units: the 22-unit title band plus the panel, which runs from y - 36 down to y
    // - 196.
    const float y = diagram_start_y(doc, top_y, 202, page_height);
    auto& els = doc.pages.back().elements;
    chart_title_bar(els, left_x, y, width,
                    chart.title ? "DIAGRAM LINGKARAN: " + *chart.title
                                : "DIAGRAM LINGKARAN & DISTRIBUSI STATISTIK (PIE CHART)");
    chart_filled_box(els, left_x, y - 196, width, 160, {0.985f, 0.99f, 1}, {0.8f, 0.85f, 0.9f});

    double sum = 0;
    for (const auto& s : chart.slices) sum += s.value;
    // The centre sits 80 units below the panel's top edge, which is half of the 160-unit panel,
    // and the default radius of 58 keeps the disc inside it.
    const float cx = left_x + 85, cy = y - 116;
    const auto on_circle = [&](double a, double radius = 58) {
        return std::pair<float, float>{static_cast<float>(cx + radius * std::cos(a)),
                                       static_cast<float>(cy + radius * std::sin(a))};
    };
    double start = 0;
    for (size_t i = 0; i < chart.slices.size(); ++i) {
        const double share = chart.slices[i].value / sum;
        const double span = share * 2 * std::numbers::pi;
        // Uses one arc segment per 10 degrees, with at least 6. A quarter share spans 90 degrees
        // and gets 9 segments; a 5% share spans 18 degrees, and ceil(1.8) = 2 is raised to 6.
        const int segments = std::max(6, static_cast<int>(std::ceil(span / (std::numbers::pi / 18))));
        // The polygon starts at the centre, walks segments + 1 points along the arc and closes
        // back at the centre, which gives a filled wedge.
        PdfPolygon poly{{{cx, cy}}, true, kChartPalette[i % 8]};
        for (int k = 0; k <= segments; ++k) poly.points.push_back(on_circle(start + span * k / segments));
        poly.points.emplace_back(cx, cy);
        els.emplace_back(std::move(poly));
        // White spokes along both edges of the wedge keep neighbouring slices visually apart.
        for (double a : {start, start + span}) {
            const auto [px, py] = on_circle(a);
            pdf_page_add_line(els, cx, cy, px, py, 1.2f, kChartWhite);
        }
        // Only wedges wider than 0.35 rad (about a 5.6% share) get a percentage. It sits at radius
        // 37.7 on the wedge's middle angle and is centred horizontally by its measured width.
        if (span > 0.35) {
            const std::string label = chart_format("%.0f%%", share * 100);
            const float tw = pdf_measure_text_width(label, 7.5f, true, false);
            const auto [mx, my] = on_circle(start + span / 2, 37.7);
            pdf_page_add_text(els, label, mx - tw / 2, my - 3.5f, 7.5f, true, kChartWhite);
        }
        start += span;
    }
    PdfPolygon ring{{}, false, {0.75f, 0.8f, 0.85f}};
    // Uses 49 points so that point 48 repeats point 0 and closes the unfilled outline ring.
    for (int k = 0; k <= 48; ++k) ring.points.push_back(on_circle(k / 48.0 * 2 * std::numbers::pi));
    els.emplace_back(std::move(ring));

    const float x0 = left_x + 175;
    // The legend row pitch shrinks so that all rows fit in 140 units, but never exceeds 18: 4
    // slices get 18, 10 slices get 14.
    const float step = std::min(140.0f / static_cast<float>(chart.slices.size()), 18.0f);
    float r = y - 56;
    for (size_t i = 0; i < chart.slices.size(); ++i, r -= step) {
        const auto& s = chart.slices[i];
        chart_filled_box(els, x0, r - 8, 12, 10, kChartPalette[i % 8], {0.4f, 0.45f, 0.5f});
        pdf_page_add_text(els, s.label, x0 + 18, r - 6, 8.5f, true, {0.15f, 0.2f, 0.3f});
        const std::string text = chart_format("%.1f%% (%.1f)", s.value / sum * 100, s.value);
        const float tw = pdf_measure_text_width(text, 8, false, false);
        // Right-aligns the text so it ends at left_x + width - 10, just inside the panel's right
        // edge.
        pdf_page_add_text(els, text, x0 + width - 185 - tw, r - 6, 8, false, {0.35f, 0.4f, 0.5f});
    }
    return y - 210;
}

float pdf_draw_gantt_chart(PdfDocument& doc, const GanttChart& chart, float left_x, float top_y, float width,
                           float page_height) {
    if (chart.tasks.empty()) return top_y;
    // Each task row takes 18 units, plus 32 for the axis header and padding.
    const float h = 18.0f * static_cast<float>(chart.tasks.size()) + 32;
    const float y = diagram_start_y(doc, top_y, 22 + h + 20, page_height);
    auto& els = doc.pages.back().elements;
    chart_title_bar(els, left_x, y, width,
                    chart.title ? "DIAGRAM JADWAL & LINIMASA: " + *chart.title
                                : "DIAGRAM JADWAL & LINIMASA PROYEK (GANTT CHART)");
    // Starts at 1 so the span is never zero when dividing by it. It becomes the latest start +
    // duration of any task.
    float end = 1;
    for (const auto& t : chart.tasks) end = std::max(end, t.start + t.duration);
    chart_filled_box(els, left_x, y - 36 - h, width, h, {0.985f, 0.99f, 1}, {0.8f, 0.85f, 0.9f});
    // The first 140 units hold task names, and the bars get width - 150, ending 10 units short of
    // the panel edge.
    const float bx = left_x + 140, u = width - 150;
    const float hy = y - 54;
    pdf_page_add_text(els, "Tugas / Aktivitas", left_x + 8, hy + 4, 8.5f, true, {0.12f, 0.25f, 0.45f});
    pdf_page_add_line(els, left_x, hy, left_x + width, hy, 1, {0.75f, 0.8f, 0.88f});
    pdf_page_add_line(els, bx, y - 36, bx, y - 36 - h, 1, {0.8f, 0.85f, 0.9f});
    for (int i = 0; i <= 5; ++i) {
        const float x = bx + static_cast<float>(i) / 5 * u;
        // Tick labels are end * i / 5 rounded. For end = 23 they read H+0, 5, 9, 14, 18, 23.
        pdf_page_add_text(els, "H+" + std::to_string(std::lround(end * static_cast<float>(i) / 5)), x - 8, hy + 4,
                          7.5f, false, {0.35f, 0.4f, 0.5f});
        pdf_page_add_line(els, x, hy, x, y - 36 - h, 0.5f, {0.88f, 0.9f, 0.94f});
    }
    float r = y - 68;
    for (const auto& t : chart.tasks) {
        const float tw = pdf_measure_text_width(t.name, 8, false, false);
        // At size 8, a name wider than 115 is scaled to size 920 / tw so that it measures about
        // 115 (tw = 138 gives 6.67), but never below 6.5.
        pdf_page_add_text(els, t.name, left_x + 8, r, tw > 115 ? std::max(920 / tw, 6.5f) : 8.0f, false,
                          {0.15f, 0.2f, 0.28f});
        const float s = std::clamp(t.start / end, 0.0f, 1.0f);
        // Past 98% of the span the remaining share is below the floor; the floor wins.
        const float share = std::max(std::min(t.duration / end, 1 - s), 0.02f);
        // An 8-unit minimum keeps very short tasks visible.
        const float bar_w = std::max(share * u, 8.0f);
        PdfRgb color{0.4f, 0.52f, 0.65f};
        const char* mark = nullptr;
        switch (t.status) {
            case TaskStatus::Done:
                color = {0.12f, 0.65f, 0.38f};
                mark = "[v]";
                break;
            case TaskStatus::Active: color = {0.15f, 0.45f, 0.85f}; break;
            case TaskStatus::Critical:
                color = {0.85f, 0.25f, 0.2f};
                mark = "!";
                break;
            case TaskStatus::Normal: break;
        }
        const float bar_x = bx + s * u;
        chart_filled_box(els, bar_x, r - 2, bar_w, 10, color, {0.2f, 0.3f, 0.4f});
        // Marks are drawn only on bars wider than 24. Active tasks get colour but no mark.
        if (mark && bar_w > 24) pdf_page_add_text(els, mark, bar_x + 3, r, 6.5f, true, kChartWhite);
        r -= 18;
    }
    // Leaves 14 units below the panel's bottom edge at y - 36 - h.
    return y - 36 - h - 14;
}

}  // namespace tarvo::office
