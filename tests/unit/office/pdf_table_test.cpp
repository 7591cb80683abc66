// Table layout: row metrics, page breaks, alignment, links and underlines.
#include <gtest/gtest.h>

#include "office/pdf_table.hpp"

using namespace tarvo::office;

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::vector<PdfText> texts(const PdfPage& page) {
    std::vector<PdfText> out;
    for (const PdfElement& e : page.elements)
        if (const auto* t = std::get_if<PdfText>(&e)) out.push_back(*t);
    return out;
}

const PdfText& text_named(const std::vector<PdfText>& all, const std::string& s) {
    for (const PdfText& t : all)
        if (t.text == s) return t;
    ADD_FAILURE() << "no text " << s;
    return all.front();
}

}  // namespace

TEST(PdfTable, HeaderOnlyAndRowHeights) {
    PdfDocument doc = pdf_document_new("t");
    EXPECT_FLOAT_EQ(pdf_add_table_default_alignment(doc, {"A", "B"}, {}, 50, 500, {100, 100}), 478.5f);

    // Cells of 1, 3 and 2 lines: the row is 3 * 11 + 8 high, every first baseline 9.5 below its top.
    PdfDocument tall = pdf_document_new("t");
    const float bottom =
        pdf_add_table_default_alignment(tall, {"A", "B", "C"}, {{"x", "aaaa bbbb cccc", "dddd eeee"}}, 50, 500,
                                        {40, 30, 35});
    EXPECT_FLOAT_EQ(bottom, 478.5f - 41.0f);
    const auto all = texts(tall.pages[0]);
    EXPECT_FLOAT_EQ(text_named(all, "x").y, 478.5f - 9.5f);
    EXPECT_FLOAT_EQ(text_named(all, "aaaa").y, 478.5f - 9.5f);
    EXPECT_FLOAT_EQ(text_named(all, "cccc").y, 478.5f - 9.5f - 22.0f);
    EXPECT_FLOAT_EQ(text_named(all, "dddd").y, 478.5f - 9.5f);
    EXPECT_FLOAT_EQ(text_named(all, "A").y, 500 - 10.5f);

    // A row of empty cells is one line high.
    PdfDocument empty_row = pdf_document_new("t");
    EXPECT_FLOAT_EQ(pdf_add_table_default_alignment(empty_row, {"A"}, {{""}, {}}, 50, 500, {100}), 478.5f - 38);
}

TEST(PdfTable, BreaksBeforeTheBottomMarginAndRepeatsTheHeader) {
    PdfDocument doc = pdf_document_new("t");
    EXPECT_FLOAT_EQ(pdf_add_table_default_alignment(doc, {"No"}, {{"1"}}, 50, 100, {100}), 731.39f);
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_EQ(texts(doc.pages[0]).size(), 1u);  // the header alone
    const auto second = texts(doc.pages[1]);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_FLOAT_EQ(second[0].y, 771.89f - 10.5f);
    EXPECT_FLOAT_EQ(second[1].y, 750.39f - 9.5f);

    // The bottom test is strict: a row ending exactly at 75 stays.
    PdfDocument edge = pdf_document_new("t");
    EXPECT_FLOAT_EQ(pdf_add_table_default_alignment(edge, {"No"}, {{"1"}}, 50, 115.5f, {100}), 75.0f);
    EXPECT_EQ(edge.pages.size(), 1u);

    // Stripes count rows over the whole table: the row after the break keeps its index.
    PdfDocument striped = pdf_document_new("t");
    pdf_add_table_default_alignment(striped, {"No"}, {{"0"}, {"1"}}, 50, 21.5f + 19 + 75, {100});
    ASSERT_EQ(striped.pages.size(), 2u);
    std::vector<PdfRgb> fills;
    for (const PdfElement& e : striped.pages[1].elements)
        if (const auto* r = std::get_if<PdfRectangle>(&e); r && r->fill) fills.push_back(r->color_rgb);
    EXPECT_EQ(fills, (std::vector<PdfRgb>{{0.92f, 0.95f, 0.98f}, {0.97f, 0.98f, 0.99f}}));
}

TEST(PdfTable, ColumnsWithoutWidthsAndAlignment) {
    PdfDocument doc = pdf_document_new("t");
    // "ab" at 8.5 pt is 9.775 wide; the second column is 100 wide.
    pdf_add_table(doc, {"", "", "", ""}, {{"", "ab", "ab", "ab"}}, 0, 500, {20, 100, 100},
                  {ColumnAlignment::Left, ColumnAlignment::Right, ColumnAlignment::Center});
    const PdfPage& page = doc.pages[0];
    const auto all = texts(page);
    const float lw = 2 * 0.575f * 8.5f;
    ASSERT_EQ(all.size(), 3u);
    EXPECT_FLOAT_EQ(all[0].x, 20 + 5 + (90 - lw));
    EXPECT_FLOAT_EQ(all[1].x, 120 + 5 + (90 - lw) * 0.5f);
    EXPECT_FLOAT_EQ(all[2].x, 220 + 5.0f);  // the fourth column, 80 wide, left aligned
    // Backgrounds span only the given widths; separators stand at every column edge.
    const auto& background = std::get<PdfRectangle>(page.elements[0]);
    EXPECT_FLOAT_EQ(background.w, 220);
    std::vector<float> separators;
    for (const PdfElement& e : page.elements)
        if (const auto* l = std::get_if<PdfLine>(&e); l && l->x1 == l->x2) separators.push_back(l->x1);
    EXPECT_EQ(separators, (std::vector<float>{20, 120, 220, 20, 120, 220}));

    // A width of 20 wraps at 15 points, not 10: "abc" (14.6 at 8.5 pt) stays whole.
    PdfDocument narrow = pdf_document_new("t");
    pdf_add_table_default_alignment(narrow, {"H"}, {{"ab ab"}}, 0, 500, {20});
    EXPECT_EQ(texts(narrow.pages[0]).size(), 3u);

    // A line wider than its column less padding starts at the padding whatever the alignment:
    // "Wa" (13.1) wraps whole at 15 points in a column of 20.
    PdfDocument wide = pdf_document_new("t");
    pdf_add_table(wide, {"H"}, {{"Wa"}}, 0, 500, {20}, {ColumnAlignment::Right});
    EXPECT_FLOAT_EQ(texts(wide.pages[0])[1].x, 5);
}

TEST(PdfTable, LinksAndUnderlines) {
    PdfDocument doc = pdf_document_new("t");
    pdf_add_table_default_alignment(doc, {"[Kepala](https://a.id)"}, {{"lihat [situs](  https://b.id )"}}, 10, 500,
                                    {200});
    const PdfPage& page = doc.pages[0];
    ASSERT_EQ(page.links.size(), 2u);
    EXPECT_EQ(page.links[0].uri, "https://a.id");
    EXPECT_EQ(page.links[1].uri, "https://b.id");
    const auto all = texts(page);
    const PdfText& link = text_named(all, " situs");
    EXPECT_FLOAT_EQ(page.links[1].rect[0], link.x);
    EXPECT_FLOAT_EQ(page.links[1].rect[1], link.y - 2);
    EXPECT_FLOAT_EQ(page.links[1].rect[2], link.x + pdf_measure_text_width(" situs", 8.5f, false, false));
    EXPECT_FLOAT_EQ(page.links[1].rect[3], link.y + 8.5f + 1);
    EXPECT_TRUE(text_named(all, "Kepala").bold);
    // Only the body row underlines its link, 1.5 below the baseline, 0.6 wide.
    std::vector<PdfLine> underlines;
    for (const PdfElement& e : page.elements)
        if (const auto* l = std::get_if<PdfLine>(&e); l && l->y1 == l->y2) underlines.push_back(*l);
    ASSERT_EQ(underlines.size(), 1u);
    EXPECT_FLOAT_EQ(underlines[0].y1, link.y - 1.5f);
    EXPECT_FLOAT_EQ(underlines[0].width, 0.6f);
    EXPECT_FLOAT_EQ(underlines[0].x2, page.links[1].rect[2]);
}

TEST(PdfTable, HeaderCellRuns) {
    const auto cells = pdf_table_wrap_header_cells({"", "a *b*"}, {100, 100});
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_TRUE(cells[0].empty());
    ASSERT_EQ(cells[1].size(), 1u);
    ASSERT_EQ(cells[1][0].size(), 2u);
    EXPECT_TRUE(cells[1][0][0].bold && cells[1][0][1].bold && cells[1][0][1].italic);
    EXPECT_EQ(cells[1][0][0].font_size, 9.0f);
    EXPECT_EQ(cells[1][0][0].color_rgb, (PdfRgb{0.05f, 0.2f, 0.45f}));
    const auto body = pdf_table_wrap_body_cells({"", "x"}, {});
    EXPECT_TRUE(body[0].empty());
    EXPECT_EQ(body[1][0][0].font_size, 8.5f);
}
