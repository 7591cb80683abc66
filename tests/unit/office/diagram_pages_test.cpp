// Which drawing a diagram text gets.
#include <gtest/gtest.h>

#include <string>

#include "office/diagram_pages.hpp"

using namespace tarvo::office;

namespace {

// Returns the first text on any page, or an empty string when nothing was drawn.
std::string pages_test_first_text(const PdfDocument& doc) {
    for (const auto& page : doc.pages)
        for (const auto& e : page.elements)
            if (const auto* t = std::get_if<PdfText>(&e)) return t->text;
    return "";
}

}  // namespace

TEST(DiagramPages, DispatchOrder) {
    const struct {
        const char* text;
        const char* first_text;
        bool drawn;
    } cases[] = {
        {"", "", false},
        {"   \n%% nothing\n", "", false},
        {"sequenceDiagram\nparticipant A\nstateDiagram\n", "A", true},
        {"stateDiagram-v2\n[*] --> Diam\n", "Diam", true},
        {"classDiagram\nclass Hewan\n", "Hewan", true},
        {"erDiagram\nPELANGGAN ||--o{ PESANAN : membuat\n", "DIAGRAM ENTITAS-RELASI BASIS DATA (ER DIAGRAM)", true},
        {"pie title Anggaran\n\"Gaji\" : 3\n", "DIAGRAM LINGKARAN: Anggaran", true},
        {"gantt\nRancang :a1, 2024-01-01, 5d\n", "DIAGRAM JADWAL & LINIMASA PROYEK (GANTT CHART)", true},
        {"pie\ngraph TD\nA[Mulai] --> B\n", "Mulai", true},  // an empty pie falls through
        {"sequenceDiagram\ntitle: Kosong\n", "", false},
    };
    // A text with no known header, or whose diagram has nothing to draw, returns y unchanged.
    // Sequence is tried before state, and an empty pie falls through to the flowchart.
    for (const auto& c : cases) {
        PdfDocument doc = pdf_document_new("t");
        const float y = pdf_draw_mermaid_diagram(doc, c.text, 50, 700, 480);
        EXPECT_EQ(y != 700, c.drawn) << c.text;
        EXPECT_EQ(pages_test_first_text(doc), c.first_text) << c.text;
        // From 700 none of these cases needs a page break.
        EXPECT_EQ(doc.pages.size(), 1u) << c.text;
    }
}
