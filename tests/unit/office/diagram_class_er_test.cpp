// The class diagram parser and the class and ER box grids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "office/diagram_class_er.hpp"

using namespace tarvo::office;

TEST(ClassParser, Rules) {
    // Without a classDiagram header line the parse fails.
    EXPECT_FALSE(diagram_parse_class("class A {\n}\n"));
    // The header matches by prefix, so "classDiagram v2" counts. The title loses its bold markers.
    const auto bare = diagram_parse_class("classDiagram v2\ntitle: **Model**");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->classes.empty());
    EXPECT_EQ(bare->title, "Model");

    const auto d = diagram_parse_class(
        "class Awal {\n  x\n}\n"
        "classDiagram\n"
        "class Hewan {\n  +int umur\n  +makan()\n  A --> B\n}\n"
        "Hewan : +tidur()\n"
        "Kucing :   \n"
        "Kucing --|> Hewan\n"
        "Anjing <|-- Kucing\n"
        "Ikan --> Air : hidup di\n"
        "Ujung -->\n"
        "Halo-->Dunia\n"
        "class Sendiri\n");
    ASSERT_TRUE(d);
    // Lines before the header are ignored. Each name is listed once, in order of first appearance,
    // whether it comes from a class block, a member line or a relation end.
    std::vector<std::string> names;
    for (const auto& c : d->classes) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Hewan", "Kucing", "Anjing", "Ikan", "Air : hidup di", "Ujung", "",
                                               "Hal", ">Dunia", "Sendiri"}));
    ASSERT_EQ(d->classes[0].members.size(), 4u);
    EXPECT_FALSE(d->classes[0].members[0].is_method);
    EXPECT_TRUE(d->classes[0].members[1].is_method);
    // Lines inside braces are kept as member text, even when they look like relations.
    EXPECT_EQ(d->classes[0].members[2].text, "A --> B");
    // A "Name : member" line appends to the class already listed. With nothing after the colon it
    // adds the class but no member.
    EXPECT_EQ(d->classes[0].members[3].text, "+tidur()");
    EXPECT_TRUE(d->classes[1].members.empty());
    ASSERT_EQ(d->relations.size(), 5u);
    // Both inheritance arrows keep the left name as from, whichever way they point.
    EXPECT_EQ(d->relations[0].from, "Kucing");
    EXPECT_EQ(d->relations[0].to, "Hewan");
    EXPECT_EQ(d->relations[1].from, "Anjing");
}

TEST(ClassErGrid, BoxesRowsAndEmptyDiagrams) {
    PdfDocument doc = pdf_document_new("t");
    ClassDiagram empty;
    empty.title = "x";
    // A title alone draws nothing and leaves y unchanged.
    EXPECT_EQ(pdf_draw_class_diagram(doc, empty, 50, 700, 480, 842), 700);
    EXPECT_EQ(pdf_draw_er_diagram(doc, {}, 50, 700, 480, 842), 700);
    EXPECT_TRUE(doc.pages[0].elements.empty());

    ClassDiagram one;
    one.classes = {{"Solo", {}}};
    // One class fills the whole width: a 38-high box plus 14 below it, so 700 - 52 = 648.
    EXPECT_FLOAT_EQ(pdf_draw_class_diagram(doc, one, 50, 700, 480, 842), 700 - 38 - 14);
    const auto& box = std::get<PdfRoundedRectangle>(doc.pages[0].elements[0]);
    EXPECT_FLOAT_EQ(box.w, 480);
    EXPECT_FLOAT_EQ(box.h, 38);

    ClassDiagram three;
    three.classes = {{"A", {}}, {"B", {{"x", false}}}, {"C", {}}};
    three.relations = {{"A", "C"}, {"A", "Hilang"}};
    PdfDocument doc2 = pdf_document_new("t");
    // Rows of 38 (B makes no difference: one member is as high as none), then 16 apart.
    EXPECT_FLOAT_EQ(pdf_draw_class_diagram(doc2, three, 50, 700, 480, 842), 700 - 38 - 16 - 38 - 14);
    std::vector<PdfRoundedRectangle> outlines;
    int arrows = 0;
    for (const auto& e : doc2.pages[0].elements) {
        if (const auto* r = std::get_if<PdfRoundedRectangle>(&e); r && !r->fill) outlines.push_back(*r);
        arrows += std::holds_alternative<PdfPolygon>(e);
    }
    ASSERT_EQ(outlines.size(), 3u);
    // Two columns share 480 with a 16 gap, so each is (480 - 16) / 2 = 232 wide. The second column
    // sits at 50 + 232 + 16 = 298, and the third class wraps to a new row at x 50.
    EXPECT_FLOAT_EQ(outlines[0].w, 232);
    EXPECT_FLOAT_EQ(outlines[1].x, 50 + 248);
    EXPECT_FLOAT_EQ(outlines[2].x, 50);
    // Only A to C gets an arrow; the relation to an unlisted class draws none.
    EXPECT_EQ(arrows, 1);

    ErDiagram er;
    er.entities = {{"PELANGGAN", {}}, {"PESANAN", {{"int", "id", {"PK", "UK"}}}}};
    er.relationships = {{"PELANGGAN", "PESANAN", "||", "{o", "membuat"}};
    PdfDocument doc3 = pdf_document_new("t");
    // One row of two entities: 36, then a row 48 high, then 14 below.
    EXPECT_FLOAT_EQ(pdf_draw_er_diagram(doc3, er, 50, 700, 480, 842), 700 - 36 - 48 - 14);
    std::vector<PdfText> texts;
    for (const auto& e : doc3.pages[0].elements)
        if (const auto* t = std::get_if<PdfText>(&e)) texts.push_back(*t);
    EXPECT_EQ(texts[0].text, "DIAGRAM ENTITAS-RELASI BASIS DATA (ER DIAGRAM)");
    EXPECT_EQ(texts[1].text, "[TABEL] PELANGGAN");
    // The relationship label is drawn after the boxes.
    EXPECT_EQ(texts.back().text, "membuat");
    for (const auto& t : texts) {
        if (t.text == "UK") {
            // A UK key is drawn in green.
            EXPECT_EQ(t.color_rgb, (PdfRgb{0.1f, 0.6f, 0.35f}));
        }
    }
}

TEST(ClassErGrid, EstimateCapAndBoxPageBreaks) {
    ClassDiagram big;
    for (int i = 0; i < 20; ++i) big.classes.push_back({"K" + std::to_string(i), {}});
    PdfDocument doc = pdf_document_new("t");
    // 20 + 20 * 40 is capped at 300: starting at 375 stays on the page, then boxes break.
    pdf_draw_class_diagram(doc, big, 50, 375, 480, 842);
    EXPECT_FALSE(doc.pages[0].elements.empty());
    EXPECT_GT(doc.pages.size(), 1u);
    PdfDocument doc2 = pdf_document_new("t");
    // From 374 the capped 300 leaves 74, under the 75 kept free. The whole diagram starts on a new
    // page, and the first page stays empty.
    pdf_draw_class_diagram(doc2, big, 50, 374, 480, 842);
    EXPECT_TRUE(doc2.pages[0].elements.empty());
}
