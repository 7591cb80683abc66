// The document layout pass: chapters, signatures, the table of contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "office/document_pdf.hpp"

using namespace tarvo::office;

namespace {

std::vector<PdfText> docpdf_test_texts(const PdfPage& page) {
    std::vector<PdfText> out;
    for (const auto& e : page.elements)
        if (const auto* t = std::get_if<PdfText>(&e)) out.push_back(*t);
    return out;
}

DocxDocument docpdf_test_doc(std::vector<DocxElement> elements) {
    DocxDocument d = docx_document_new("Judul");
    d.elements = std::move(elements);
    return d;
}

// One run with a default-constructed style, aligned left.
DocxParagraph docpdf_test_para(const std::string& text) { return {{{text, {}}}, "left", false}; }

}  // namespace

TEST(DocumentPdfPass, ChapterHeadingsLandOnOddPages) {
    // An empty document renders no pages at all.
    EXPECT_TRUE(docx_render_pdf_pass(docpdf_test_doc({}), std::nullopt).first.pages.empty());
    const struct {
        std::vector<DocxElement> elements;
        uint64_t chapter_page;
    } cases[] = {
        {{DocxHeading{2, "Bab 1 Awal"}}, 1},                                    // element 0: no break
        {{docpdf_test_para("isi"), DocxHeading{2, "Bab 1"}}, 3},                // content, then odd
        {{docpdf_test_para("isi"), DocxHeading{2, "**PENGANTAR**"}}, 3},
        {{docpdf_test_para("isi"), DocxHeading{2, "Kata PENGANTAR"}}, 1},      // prefix only
        {{docpdf_test_para("isi"), DocxPageBreak{}, DocxHeading{2, "Bab 2"}}, 3},  // page 2 is empty: still odd
    };
    for (const auto& c : cases) {
        const auto [pdf, map] = docx_render_pdf_pass(docpdf_test_doc(c.elements), std::nullopt);
        // The map takes an element index to its page number; here the heading is the last element.
        const uint64_t index = c.elements.size() - 1;
        ASSERT_TRUE(map.contains(index));
        EXPECT_EQ(map.at(index), c.chapter_page) << index;
        // The page count equals the heading's page. A chapter after content skips to the next odd
        // page and leaves page 2 blank.
        EXPECT_EQ(pdf.pages.size(), c.chapter_page);
    }
}

TEST(DocumentPdfPass, SignaturesSitBelowTheLastElement) {
    DocxDocument d = docpdf_test_doc({docpdf_test_para("isi")});
    d.digital_signatures = {{"Ani", "Direktur", "", "2026-01-01", "", "", "\u00e9" + std::string(30, 'a'), "", true},
                            {"Budi", "Saksi", "", "2026-01-02", "", "", "abc", "", true}};
    const auto pdf = docx_render_pdf_pass(d, std::nullopt).first;
    const auto texts = docpdf_test_texts(pdf.pages[0]);
    // The paragraph ends at the page top 841.89 - 70, less 14 for its line and 4 after it. The
    // first signature's heading sits 38 below that.
    const float after_para = 841.89f - 70 - 14 - 4;
    ASSERT_GE(texts.size(), 5u);
    // Each signature gives a heading and a seal line, hence indexes 1 to 4.
    EXPECT_EQ(texts[1].text, "TERTANDA SECARA ELEKTRONIK (TTE) - Ani (Direktur)");
    EXPECT_NEAR(texts[1].y, after_para - 38, 1e-3);
    // 24 characters, never half of one; a shorter value whole.
    EXPECT_EQ(texts[2].text, "Segel SHA256: \u00e9" + std::string(23, 'a') + " | 2026-01-01");
    EXPECT_EQ(texts[4].text, "Segel SHA256: abc | 2026-01-02");

    // A long list starting near the bottom breaks before a signature instead of running off the page.
    DocxDocument many = docpdf_test_doc({});
    // Sixty signatures need more than one page, and every text stays above y 40.
    for (int i = 0; i < 60; ++i) many.digital_signatures.push_back({"S", "R", "", "t", "", "", "ff", "", true});
    const auto long_pdf = docx_render_pdf_pass(many, std::nullopt).first;
    EXPECT_GT(long_pdf.pages.size(), 1u);
    for (const auto& page : long_pdf.pages)
        for (const auto& t : docpdf_test_texts(page)) EXPECT_GT(t.y, 40) << t.text;
}

TEST(DocumentPdfPass, TableOfContentsNumbersAndShortening) {
    const std::string long_title(200, 'x');
    DocxDocument d = docpdf_test_doc({DocxHeading{1, "Judul"}, DocxTableOfContents{}, DocxHeading{2, "Bab 1 Mula"},
                                      DocxHeading{3, long_title}, DocxHeading{4, "dalam"}});
    // Without a map every entry reads 1; the title heading at index 0 is left out.
    const auto [first, map] = docx_render_pdf_pass(d, std::nullopt);
    const auto toc = docpdf_test_texts(first.pages[1]);
    std::vector<std::string> entries;
    // Dot leaders, the 16-point heading and text in the top 30 below the margin are skipped,
    // leaving entries and their page numbers.
    for (const auto& t : toc)
        if (t.text != "." && t.font_size != 16 && t.y < 841.89f - 70 - 30) entries.push_back(t.text);
    // Two entries with their numbers; the level-4 heading is not listed.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], "Bab 1 Mula");
    EXPECT_EQ(entries[1], "1");
    // The 200-character title is cut short and ends with "...".
    EXPECT_TRUE(entries[2].ends_with("..."));
    EXPECT_LT(entries[2].size(), long_title.size());
    // The first pass places the chapter heading after the contents page, on odd page 3.
    EXPECT_EQ(map.at(2), 3u);

    // The two-pass conversion prints the first pass's pages.
    const auto pdf = docx_document_to_pdf(d);
    bool three = false;
    // The second pass uses the first pass's map, so that entry's number reads a bold 3.
    for (const auto& t : docpdf_test_texts(pdf.pages[1])) three |= t.text == "3" && t.bold;
    EXPECT_TRUE(three);
    // Without a table of contents one pass is the whole conversion.
    DocxDocument plain = docpdf_test_doc({DocxHeading{1, "Judul"}, docpdf_test_para("isi")});
    EXPECT_EQ(docx_document_to_pdf(plain).pages.size(), docx_render_pdf_pass(plain, std::nullopt).first.pages.size());
}

TEST(DocumentPdfPass, MarkdownGetsATableOfContents) {
    const auto pdf = markdown_to_pdf_with_toc(markdown_parse_blocks("# Judul\n\nPengantar.\n\n## Bab A\n\nIsi.\n"));
    // Three pages, and the second holds the contents with the level-2 heading listed.
    ASSERT_EQ(pdf.pages.size(), 3u);
    bool listed = false;
    for (const auto& t : docpdf_test_texts(pdf.pages[1])) listed |= t.text == "Bab A";
    EXPECT_TRUE(listed);
}
