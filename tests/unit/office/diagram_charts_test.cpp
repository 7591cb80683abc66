// Pie and gantt panels: their geometry on the PDF model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "office/diagram_charts.hpp"

using namespace tarvo::office;

namespace {

// Copies every element of alternative T in drawing order, so indexes follow the order the chart
// drew them.
template <class T>
std::vector<T> charts_test_all(const PdfPage& page) {
    std::vector<T> out;
    for (const auto& e : page.elements)
        if (const auto* p = std::get_if<T>(&e)) out.push_back(*p);
    return out;
}

// Just the strings of the page's texts, in drawing order.
std::vector<std::string> charts_test_texts(const PdfPage& page) {
    std::vector<std::string> out;
    for (const auto& t : charts_test_all<PdfText>(page)) out.push_back(t.text);
    return out;
}

bool charts_test_has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

TEST(PieChartDrawing, SlicesLabelsAndLegend) {
    {
        PdfDocument doc = pdf_document_new("t");
        // A pie takes 210 points below its start: 700 - 210 = 490.
        EXPECT_FLOAT_EQ(pdf_draw_pie_chart(doc, {{{"Semua", 2}}, std::nullopt}, 50, 700, 495, 842), 490);
        const auto polys = charts_test_all<PdfPolygon>(doc.pages[0]);
        ASSERT_EQ(polys.size(), 2u);
        EXPECT_EQ(polys[0].points.size(), 39u);  // centre, 37 on the circle, centre
        EXPECT_EQ(polys[1].points.size(), 49u);
        EXPECT_FALSE(polys[1].fill);
        const auto texts = charts_test_texts(doc.pages[0]);
        EXPECT_EQ(texts[0], "DIAGRAM LINGKARAN & DISTRIBUSI STATISTIK (PIE CHART)");
        EXPECT_TRUE(charts_test_has(texts, "100%"));
        EXPECT_TRUE(charts_test_has(texts, "100.0% (2.0)"));
        for (const auto& t : charts_test_all<PdfText>(doc.pages[0])) {
            if (t.text == "100%") {
                EXPECT_LT(t.x, 50 + 85);  // middle angle is pi
            }
        }
    }
    {
        PdfDocument doc = pdf_document_new("t");
        pdf_draw_pie_chart(doc, {{{"Gaji", 3}, {"Sewa", 1}}, "Anggaran"}, 50, 700, 495, 842);
        const auto polys = charts_test_all<PdfPolygon>(doc.pages[0]);
        ASSERT_EQ(polys.size(), 3u);
        // A slice gets its share of 36 segments. 0.75 * 36 = 27 segments give 28 arc points plus
        // the centre at both ends, 30 in all; the full circle's 36 segments give 39.
        EXPECT_EQ(polys[0].points.size(), 27u + 3);
        EXPECT_EQ(polys[1].points.size(), 9u + 3);
        const auto texts = charts_test_texts(doc.pages[0]);
        for (const char* want : {"DIAGRAM LINGKARAN: Anggaran", "75%", "25%", "75.0% (3.0)", "25.0% (1.0)"})
            EXPECT_TRUE(charts_test_has(texts, want)) << want;
    }
    {
        // A narrow slice: six segments and no share label; nine slices wrap the palette.
        PieChart chart;
        chart.slices.push_back({"besar", 1000});
        for (int i = 0; i < 8; ++i) chart.slices.push_back({"s" + std::to_string(i), 1});
        PdfDocument doc = pdf_document_new("t");
        pdf_draw_pie_chart(doc, chart, 50, 700, 495, 842);
        const auto polys = charts_test_all<PdfPolygon>(doc.pages[0]);
        // The narrow slice's 1/1008 share is under one segment, yet it gets six.
        EXPECT_EQ(polys[1].points.size(), 6u + 3);
        // The ninth slice reuses the first slice's colour.
        EXPECT_EQ(polys[8].color_rgb, polys[0].color_rgb);
        std::vector<float> label_y;
        for (const auto& t : charts_test_all<PdfText>(doc.pages[0]))
            if (t.text.rfind("s", 0) == 0 || t.text == "besar") label_y.push_back(t.y);
        ASSERT_EQ(label_y.size(), 9u);
        // Nine legend names share 140 points, so they are 140 / 9, about 15.56, apart.
        EXPECT_NEAR(label_y[0] - label_y[1], 140.0f / 9, 1e-3);
        EXPECT_FALSE(charts_test_has(charts_test_texts(doc.pages[0]), "0%"));
    }
}

TEST(ChartDrawing, PageBreakAndEmptyCharts) {
    PdfDocument doc = pdf_document_new("t");
    // An empty chart draws nothing, adds no page and returns its start.
    EXPECT_EQ(pdf_draw_pie_chart(doc, {}, 50, 300, 495, 842), 300);
    EXPECT_EQ(pdf_draw_gantt_chart(doc, {}, 50, 300, 495, 842), 300);
    EXPECT_EQ(doc.pages.size(), 1u);
    EXPECT_TRUE(doc.pages[0].elements.empty());
    // From 276, 276 - 210 = 66 is under the 75 kept free at the bottom. The pie moves to a new
    // page and starts at its top: 842 - 70 - 210.
    EXPECT_FLOAT_EQ(pdf_draw_pie_chart(doc, {{{"a", 1}}, std::nullopt}, 50, 276, 495, 842), 842 - 70 - 210);
    EXPECT_EQ(doc.pages.size(), 2u);
    // The moved pie leaves the first page empty.
    EXPECT_TRUE(doc.pages[0].elements.empty());
    // Gantt: n tasks reserve 18n + 74.
    GanttChart g;
    g.tasks = {{"a", "", 0, 1, TaskStatus::Normal}, {"b", "", 1, 1, TaskStatus::Normal}};
    // Two tasks reserve 18 * 2 + 74 = 110, and 185 - 110 = 75 still fits. The chart then draws 82
    // + 36 down.
    EXPECT_FLOAT_EQ(pdf_draw_gantt_chart(doc, g, 50, 185, 495, 842), 185 - 82 - 36);
    EXPECT_EQ(doc.pages.size(), 2u);
    // From 184 only 74 would be left, so a third page starts.
    pdf_draw_gantt_chart(doc, g, 50, 184, 495, 842);
    EXPECT_EQ(doc.pages.size(), 3u);
}

TEST(GanttChartDrawing, AxisBarsAndMarks) {
    // Task bars are the filled rectangles 10 high.
    const auto bars = [](const PdfPage& page) {
        std::vector<PdfRectangle> out;
        for (const auto& r : charts_test_all<PdfRectangle>(page))
            if (r.fill && r.h == 10) out.push_back(r);
        return out;
    };
    {
        GanttChart g;
        g.tasks = {{"Rancang", "", 0, 23, TaskStatus::Done}};
        PdfDocument doc = pdf_document_new("t");
        pdf_draw_gantt_chart(doc, g, 50, 700, 495, 842);
        const auto texts = charts_test_texts(doc.pages[0]);
        // Axis marks fall at fifths of 23, rounded: 4.6 gives 5, 9.2 gives 9, 13.8 gives 14 and
        // 18.4 gives 18.
        for (const char* want : {"H+0", "H+5", "H+9", "H+14", "H+18", "H+23", "[v]", "Tugas / Aktivitas"})
            EXPECT_TRUE(charts_test_has(texts, want)) << want;
        const auto b = bars(doc.pages[0]);
        ASSERT_EQ(b.size(), 1u);
        // The bar area starts 140 past the left edge and ends 10 before the right edge: 495 - 150
        // = 345.
        EXPECT_FLOAT_EQ(b[0].x, 190);
        EXPECT_FLOAT_EQ(b[0].w, 345);  // the whole bar area
    }
    {
        GanttChart g;
        g.tasks = {{"pendek", "", 0, 1, TaskStatus::Done}, {"panjang", "", 1, 99, TaskStatus::Critical},
                   {"akhir", "", 99.5f, 0.5f, TaskStatus::Normal}};
        PdfDocument doc = pdf_document_new("t");
        // Width 1000 gives a bar area of 1000 - 150 = 850 over a span of 100, so one unit is 8.5
        // wide.
        pdf_draw_gantt_chart(doc, g, 50, 700, 1000, 842);
        const auto b = bars(doc.pages[0]);
        ASSERT_EQ(b.size(), 3u);
        EXPECT_FLOAT_EQ(b[0].w, 0.02f * 850);  // 0.01 raised to the floor
        EXPECT_GE(b[2].w, 8);                  // past 98%: still drawn
        // A critical task gets a red bar.
        EXPECT_EQ(b[1].color_rgb, (PdfRgb{0.85f, 0.25f, 0.2f}));
        const auto texts = charts_test_texts(doc.pages[0]);
        EXPECT_FALSE(charts_test_has(texts, "[v]"));  // a bar 24 wide or less
        EXPECT_TRUE(charts_test_has(texts, "!"));
    }
}
