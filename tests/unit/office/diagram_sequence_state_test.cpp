// Sequence and state diagrams: heights, columns and the page break.
#include <gtest/gtest.h>

#include <string>

#include "office/diagram_sequence_state.hpp"

using namespace tarvo::office;

namespace {

// Collects the filled rounded boxes 20 high; one participant yields two of them.
std::vector<PdfRoundedRectangle> seqst_test_filled_boxes(const PdfPage& page) {
    std::vector<PdfRoundedRectangle> out;
    for (const auto& e : page.elements)
        if (const auto* r = std::get_if<PdfRoundedRectangle>(&e); r && r->fill && r->h == 20) out.push_back(*r);
    return out;
}

}  // namespace

TEST(SequenceDrawing, HeightsColumnsAndEdgeCases) {
    const struct {
        int messages;
        bool title;
        float drop;
    } cases[] = {{0, false, 70}, {3, false, 70 + 72}, {2, true, 92 + 48}};
    // Each message adds 24 and a title adds 22: 70 + 3 * 24 = 142, and 70 + 22 + 2 * 24 = 140.
    for (const auto& c : cases) {
        SequenceDiagram d;
        d.participants = {{"a", "Ani"}, {"b", "Budi"}};
        for (int i = 0; i < c.messages; ++i) d.messages.push_back({"a", "b", "halo", MessageKind::DottedArrow});
        if (c.title) d.title = "Judul";
        PdfDocument doc = pdf_document_new("t");
        EXPECT_FLOAT_EQ(pdf_draw_sequence_diagram(doc, d, 50, 700, 480, 842), 700 - c.drop) << c.messages;
    }
    {
        SequenceDiagram one;
        one.participants = {{"a", "Ani"}};
        // A message to itself and a message to an unknown id: neither draws an arrowhead polygon.
        // A lone participant's box is 110 wide.
        one.messages = {{"a", "a", "", MessageKind::SolidArrow}, {"a", "x", "hilang", MessageKind::SolidArrow}};
        PdfDocument doc = pdf_document_new("t");
        pdf_draw_sequence_diagram(doc, one, 50, 700, 480, 842);
        const auto boxes = seqst_test_filled_boxes(doc.pages[0]);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_FLOAT_EQ(boxes[0].w, 110);
        int polygons = 0;  // a message to itself gets no head
        for (const auto& e : doc.pages[0].elements) polygons += std::holds_alternative<PdfPolygon>(e);
        EXPECT_EQ(polygons, 0);
    }
    {
        SequenceDiagram many;
        // Twenty participants shrink the box width to 45, while text stays at 6.8 points or more.
        for (int i = 0; i < 20; ++i) many.participants.push_back({"p" + std::to_string(i), "Peserta panjang sekali"});
        PdfDocument doc = pdf_document_new("t");
        pdf_draw_sequence_diagram(doc, many, 50, 700, 480, 842);
        EXPECT_FLOAT_EQ(seqst_test_filled_boxes(doc.pages[0])[0].w, 45);
        for (const auto& e : doc.pages[0].elements) {
            if (const auto* t = std::get_if<PdfText>(&e)) {
                EXPECT_GE(t->font_size, 6.8f);
            }
        }
    }
    {
        SequenceDiagram empty;
        empty.title = "Judul";
        PdfDocument doc = pdf_document_new("t");
        // A title without participants draws nothing and adds no page, even from 100.
        EXPECT_EQ(pdf_draw_sequence_diagram(doc, empty, 50, 100, 480, 842), 100);
        EXPECT_EQ(doc.pages.size(), 1u);
        EXPECT_TRUE(doc.pages[0].elements.empty());
    }
}

TEST(StateDrawing, HeightsTransitionsAndPageBreak) {
    StateDiagram d;
    d.states = {"Diam", "Jalan"};
    d.transitions = {{"[*]", "Diam", std::nullopt}, {"Diam", "Jalan", "mulai"}, {"Jalan", "Diam", "henti"},
                     {"Jalan", "[*]", std::nullopt}, {"Jalan", "Hantu", std::nullopt}};
    PdfDocument doc = pdf_document_new("t");
    // Two states take 70 + 88 below the start. Only the two labelled transitions add 7.5-point
    // text.
    EXPECT_FLOAT_EQ(pdf_draw_state_diagram(doc, d, 50, 700, 480, 842), 700 - (70 + 88));
    std::vector<PdfText> labels;
    for (const auto& e : doc.pages[0].elements)
        if (const auto* t = std::get_if<PdfText>(&e); t && t->font_size == 7.5f) labels.push_back(*t);
    // Both labels are placed from the middle, 50 + 480 / 2 = 290.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_FLOAT_EQ(labels[0].x, 50 + 240 + 8);   // downwards: beside the middle
    EXPECT_FLOAT_EQ(labels[1].x, 50 + 240 + 76);  // upwards: along the right edges

    d.title = "Mesin";
    // A title adds 22, as in the sequence diagram.
    EXPECT_FLOAT_EQ(pdf_draw_state_diagram(doc, d, 50, 700, 480, 842), 700 - (92 + 88));
    // The estimate 44 * 4 + 34 = 210 does not fit above 284.
    EXPECT_FLOAT_EQ(pdf_draw_state_diagram(doc, d, 50, 284, 480, 842), 842 - 70 - (92 + 88));
    EXPECT_EQ(doc.pages.size(), 2u);
    // An empty state diagram returns its start and adds no page.
    EXPECT_EQ(pdf_draw_state_diagram(doc, {}, 50, 284, 480, 842), 284);
}
