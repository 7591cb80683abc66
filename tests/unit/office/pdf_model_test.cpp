// The PDF document builders.
#include <gtest/gtest.h>

#include "office/pdf_model.hpp"

using namespace tarvo::office;

// A new document starts with one A4 page, the header/footer on, no watermark and no bookmarks.
TEST(PdfModel, NewDocumentAndPages) {
    PdfDocument doc = pdf_document_new("Judul");
    EXPECT_EQ(doc.title, "Judul");
    EXPECT_EQ(doc.author, "Tarvo Office Suite");
    EXPECT_EQ(doc.organization, "Rurezuvoze Zadazazu Ruriruvud / Iduduzode Vazavader");
    EXPECT_EQ(doc.page_size.kind, PageSize::Kind::A4);
    EXPECT_TRUE(doc.enable_auto_header_footer);
    EXPECT_FALSE(doc.watermark_text);
    EXPECT_TRUE(doc.bookmarks.empty());
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(&pdf_current_page(doc), &doc.pages[0]);
    EXPECT_EQ(doc.pages.size(), 1u);

    // With the page list emptied, pdf_current_page adds a page rather than return a reference into
    // nothing.
    doc.pages.clear();
    pdf_current_page(doc);
    EXPECT_EQ(doc.pages.size(), 1u);
    pdf_add_page(doc);
    EXPECT_EQ(doc.pages.size(), 2u);
}

// content_top is the height less 70 in every case: A4 841.89 gives 771.89 and custom 400 gives
// 330.
TEST(PdfModel, PageSizes) {
    const struct {
        PageSize size;
        float width, height, top;
    } cases[] = {
        {{PageSize::Kind::A4}, 595.28f, 841.89f, 771.89f},
        {{PageSize::Kind::A4Landscape}, 841.89f, 595.28f, 525.28f},
        {{PageSize::Kind::Letter}, 612, 792, 722},
        {{PageSize::Kind::Legal}, 612, 1008, 938},
        {PageSize::custom(300, 400), 300, 400, 330},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.size.width(), c.width);
        EXPECT_EQ(c.size.height(), c.height);
        EXPECT_EQ(c.size.content_top(), c.top);
    }
}

TEST(PdfModel, BookmarksLinksAndWatermark) {
    PdfDocument doc = pdf_document_new("x");
    // A title that is only white space adds no bookmark.
    pdf_add_bookmark(doc, "   ", 0, 10, 0);
    EXPECT_TRUE(doc.bookmarks.empty());
    // The title is sanitised, the check mark becoming "[OK]", and trimmed; page_index 99 is kept
    // although the document has one page.
    pdf_add_bookmark(doc, "  Bab \u2705 ", 99, 700.5f, 2);
    ASSERT_EQ(doc.bookmarks.size(), 1u);
    EXPECT_EQ(doc.bookmarks[0].title, "Bab [OK]");
    EXPECT_EQ(doc.bookmarks[0].page_index, 99u);
    EXPECT_EQ(doc.bookmarks[0].y_pos, 700.5f);
    EXPECT_EQ(doc.bookmarks[0].level, 2);

    PdfPage& page = pdf_current_page(doc);
    // A blank URI adds no link; a URI with surrounding spaces and a newline is trimmed.
    pdf_page_add_link(page, 1, 2, 3, 4, " ");
    EXPECT_TRUE(page.links.empty());
    pdf_page_add_link(page, 1, 2, 3, 4, "  https://contoh.id \n");
    ASSERT_EQ(page.links.size(), 1u);
    EXPECT_EQ(page.links[0].uri, "https://contoh.id");
    EXPECT_EQ(page.links[0].rect, (std::array<float, 4>{1, 2, 3, 4}));

    // Setting a watermark twice keeps only the second.
    pdf_set_watermark_text(doc, "PERTAMA");
    pdf_set_watermark_text(doc, "KEDUA");
    EXPECT_EQ(doc.watermark_text, "KEDUA");
}

TEST(PdfModel, TextBuilders) {
    std::vector<PdfElement> elements;
    // The expected x values match right minus 0.45 × size per character, floored at 20: 500 − 7 ×
    // 4.5 = 468.5, the same in bold and for seven two-byte é, so characters rather than bytes are
    // counted; 30 a's at 100 would fall to −35 and are held at 20.
    pdf_page_add_text_right(elements, std::string(30, 'a'), 100, 50, 10, false);
    pdf_page_add_text_right(elements, "abcdefg", 500, 50, 10, true);
    pdf_page_add_text_right(elements, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 500, 50, 10, false);
    // A NaN right edge also lands on the floor of 20.
    pdf_page_add_text_right(elements, "a", NAN, 50, 10, false);
    const float expected_x[] = {20, 468.5f, 468.5f, 20};
    for (size_t i = 0; i < 4; ++i) {
        const auto& t = std::get<PdfText>(elements[i]);
        EXPECT_EQ(t.x, expected_x[i]) << i;
        EXPECT_EQ(t.color_rgb, kPdfDefaultTextColor);
    }
    EXPECT_TRUE(std::get<PdfText>(elements[1]).bold);

    // The styled builder sets all three style flags and the given colour.
    pdf_page_add_styled_text(elements, "s", 1, 2, 9, true, true, true, {1, 0, 0});
    const auto& styled = std::get<PdfText>(elements.back());
    EXPECT_TRUE(styled.bold && styled.italic && styled.monospace);
    pdf_page_add_text(elements, "p", 1, 2, 9, false, {0, 1, 0});
    const auto& plain = std::get<PdfText>(elements.back());
    EXPECT_FALSE(plain.italic || plain.monospace);
    EXPECT_EQ(plain.color_rgb, (PdfRgb{0, 1, 0}));
}

TEST(PdfModel, ArrowHead) {
    std::vector<PdfElement> elements;
    // An arrow only about 0.7 long gets no head, just the line.
    pdf_page_add_arrow(elements, 0, 0, 0.5f, 0.5f, 1, {0, 0, 0});
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<PdfLine>(elements[0]));

    elements.clear();
    pdf_page_add_arrow(elements, 0, 0, 10, 0, 1, {0, 0, 1});
    ASSERT_EQ(elements.size(), 2u);
    const auto& head = std::get<PdfPolygon>(elements[1]);
    EXPECT_TRUE(head.fill);
    EXPECT_EQ(head.color_rgb, (PdfRgb{0, 0, 1}));
    using Points = std::vector<std::pair<float, float>>;
    // The head's tip is at the end point and its base lies 6 back, 3.5 to either side, for a
    // 10-long horizontal arrow.
    EXPECT_EQ(head.points, (Points{{10, 0}, {4, 3.5f}, {4, -3.5f}}));

    elements.clear();
    // A NaN end coordinate likewise leaves the line alone, with no head.
    pdf_page_add_arrow(elements, 0, 0, 0, NAN, 1, {0, 0, 0});
    EXPECT_EQ(elements.size(), 1u);
}
