// Flowchart layout: levels, box sizes, placement and the page break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "office/diagram_flowchart.hpp"

using namespace tarvo::office;

namespace {

FlowchartDiagram flow_test_chart(const std::vector<std::string>& ids,
                                 const std::vector<std::pair<std::string, std::string>>& edges, bool ltr = false) {
    FlowchartDiagram c;
    for (const auto& id : ids) c.nodes.push_back({id, id, std::nullopt, NodeShape::Rectangle});
    for (const auto& [a, b] : edges) c.edges.push_back({a, b, std::nullopt, true});
    c.left_to_right = ltr;
    return c;
}

// The filled box of each node, in drawing order (outlines and frames skipped).
std::vector<PdfRoundedRectangle> flow_test_boxes(const PdfPage& page) {
    std::vector<PdfRoundedRectangle> out;
    for (const auto& e : page.elements)
        if (const auto* r = std::get_if<PdfRoundedRectangle>(&e); r && r->fill && r->radius == 4.5f) out.push_back(*r);
    return out;
}

}  // namespace

TEST(FlowchartDrawing, LayoutCases) {
    {
        PdfDocument doc = pdf_document_new("t");
        EXPECT_EQ(pdf_draw_flowchart(doc, {}, 40, 500, 515, 842), 500);
        EXPECT_TRUE(doc.pages[0].elements.empty());
    }
    {
        // A chain: rows 26 high, v = 150.
        PdfDocument doc = pdf_document_new("t");
        EXPECT_FLOAT_EQ(pdf_draw_flowchart(doc, flow_test_chart({"A", "B", "C"}, {{"A", "B"}, {"B", "C"}}), 40, 700,
                                           515, 842),
                        550);
        const auto boxes = flow_test_boxes(doc.pages[0]);
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_FLOAT_EQ(boxes[0].y, 700 - 34);
        EXPECT_FLOAT_EQ(boxes[1].y, 700 - 80);
        EXPECT_FLOAT_EQ(boxes[2].y, 700 - 126);
    }
    {
        // A two-node cycle: levels B = 3, A = 4; empty levels count in v but take no room.
        PdfDocument doc = pdf_document_new("t");
        EXPECT_FLOAT_EQ(pdf_draw_flowchart(doc, flow_test_chart({"A", "B"}, {{"A", "B"}, {"B", "A"}}), 40, 700, 515,
                                           842),
                        700 - 242);
        const auto boxes = flow_test_boxes(doc.pages[0]);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_FLOAT_EQ(boxes[1].y, 700 - 34);  // B on top
        EXPECT_FLOAT_EQ(boxes[0].y, 700 - 80);
    }
    const struct {
        int n;
        float box_w;
        float first_x;
    } rows[] = {
        {2, 220, 40 + 30.5f},
        {3, 499.0f / 3 - 12, 40 + (515 - (3 * (499.0f / 3 - 12) + 28)) / 2},
        {8, 65, 40 + (515 - (8 * 65 + 7 * 14)) / 2.0f},  // overhangs both sides
    };
    for (const auto& r : rows) {
        FlowchartDiagram c;
        for (int i = 0; i < r.n; ++i) c.nodes.push_back({"n" + std::to_string(i), "x", std::nullopt, NodeShape::Rectangle});
        PdfDocument doc = pdf_document_new("t");
        pdf_draw_flowchart(doc, c, 40, 700, 515, 842);
        const auto boxes = flow_test_boxes(doc.pages[0]);
        ASSERT_EQ(boxes.size(), static_cast<size_t>(r.n));
        EXPECT_NEAR(boxes[0].w, r.box_w, 1e-3) << r.n;
        EXPECT_NEAR(boxes[0].x, r.first_x, 1e-3) << r.n;
    }
    {
        // Left to right, three levels: pitch 150, boxes 136.
        PdfDocument doc = pdf_document_new("t");
        pdf_draw_flowchart(doc, flow_test_chart({"A", "B", "C"}, {{"A", "B"}, {"B", "C"}}, true), 40, 700, 515, 842);
        const auto boxes = flow_test_boxes(doc.pages[0]);
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_FLOAT_EQ(boxes[0].w, 136);
        EXPECT_FLOAT_EQ(boxes[0].x, 40 + 32.5f + 7);
        EXPECT_FLOAT_EQ(boxes[1].x, 40 + 32.5f + 7 + 150);
    }
}

TEST(FlowchartDrawing, WrappedHeightsPageBreakEdgesAndFrames) {
    FlowchartDiagram c = flow_test_chart({"A", "B"}, {});
    c.nodes[0].label = std::string(60, 'w') + " " + std::string(60, 'w');  // wraps at the row width
    {
        PdfDocument doc = pdf_document_new("t");
        pdf_draw_flowchart(doc, c, 40, 700, 515, 842);
        const auto boxes = flow_test_boxes(doc.pages[0]);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_GT(boxes[0].h, 26);
        EXPECT_EQ(boxes[0].h, boxes[1].h);  // a row takes its tallest box
    }
    c.edges.push_back({"A", "B", "ya", true});
    c.subgraphs.push_back({"s", "Grup", {"A", "B", "tidak-ada"}});
    PdfDocument doc = pdf_document_new("t");
    pdf_draw_flowchart(doc, c, 40, 700, 515, 842);
    // The frame stays inside the band; the label box is 13 high and drawn last.
    bool label_box = false, frame = false;
    std::vector<std::string> texts;
    for (const auto& e : doc.pages[0].elements) {
        if (const auto* r = std::get_if<PdfRoundedRectangle>(&e)) {
            label_box |= r->h == 13 && r->radius == 2.5f;
            frame |= r->radius == 6 && r->x >= 40 && r->w <= 515;
        }
        if (const auto* t = std::get_if<PdfText>(&e)) texts.push_back(t->text);
    }
    EXPECT_TRUE(label_box);
    EXPECT_TRUE(frame);
    EXPECT_EQ(texts.front(), "Grup");
    EXPECT_EQ(texts.back(), "ya");

    // 150 high: a start at 224 leaves 74 below it, so the chain moves to a new page.
    PdfDocument doc2 = pdf_document_new("t");
    const auto chain = flow_test_chart({"A", "B", "C"}, {{"A", "B"}, {"B", "C"}});
    EXPECT_FLOAT_EQ(pdf_draw_flowchart(doc2, chain, 40, 225, 515, 842), 75);
    EXPECT_EQ(doc2.pages.size(), 1u);
    EXPECT_FLOAT_EQ(pdf_draw_flowchart(doc2, chain, 40, 224, 515, 842), 842 - 70 - 150);
    EXPECT_EQ(doc2.pages.size(), 2u);
}
