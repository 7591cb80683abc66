// The PDF-language page preview: page choice, cursor, element geometry,
// escaping, stamp kinds and the canonical plain text.
#include <gtest/gtest.h>

#include "office/pdf_dsl/pdf_svg.hpp"

namespace tarvo::office {
namespace {

// The fixed one-letter header values make the plain-text header predictable ("T\nA\nO\n").
PdfDslDocument document_with(std::vector<PdfDslPage> pages) {
    PdfDslDocument document = pdf_official_document_new("T");
    document.author = "A";
    document.organization = "O";
    document.pages = std::move(pages);
    return document;
}

// A failed render is recorded as a test failure and yields an empty string, so the following find
// checks fail cleanly instead of throwing.
std::string svg_of(const PdfDslDocument& document, uint64_t index) {
    auto svg = pdf_page_render_svg(document, index);
    EXPECT_TRUE(svg.is_ok());
    return svg.is_ok() ? svg.value() : std::string();
}

TEST(PdfPageSvg, PageChoiceFooterAndSheet) {
    PdfDslDocument document = document_with({pdf_dsl_page_new(5, "Satu", ""), pdf_dsl_page_new(2, "Dua", ""),
                                             pdf_dsl_page_new(9, "Tiga", "")});
    document.page_size = "LEGAL";
    // The footer shows the page's own number (5) against the page count (3).
    EXPECT_NE(svg_of(document, 0).find("Halaman 5 dari 3</text>"), std::string::npos);
    // Index 7 is past the end and lands on the last page, which is numbered 9.
    const std::string last = svg_of(document, 7);
    EXPECT_NE(last.find(">Tiga</text>"), std::string::npos);
    EXPECT_NE(last.find("Halaman 9 dari 3</text>"), std::string::npos);
    // The preview is drawn on an A4 sheet even though the document asks for LEGAL.
    EXPECT_TRUE(last.starts_with(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 595.28 841.89" width="595.28" height="841.89")"));
    EXPECT_TRUE(last.ends_with("</svg>"));
    EXPECT_EQ(pdf_page_render_svg(document_with({}), 0).error(), "Dokumen PDF tidak memiliki halaman");
}

TEST(PdfPageSvg, CursorFollowsHeadingTitleAndParagraphs) {
    PdfDslPage bare = pdf_dsl_page_new(1, "", "");
    pdf_dsl_page_add_paragraph(bare, "awal");
    // On a bare page, the first paragraph starts at y 56 in 10.5-point text.
    EXPECT_NE(svg_of(document_with({bare}), 0).find(R"(y="56.0" font-size="10.5" fill="#1e293b" line-height="1.6">awal<)"),
              std::string::npos);

    PdfDslPage full = pdf_dsl_page_new(1, "Judul", "Tajuk");
    // Each 60-character word is too long to share a line, so the paragraph wraps to exactly three
    // lines.
    const std::string long_text(60, 'x');
    std::string three_lines = long_text + " " + long_text + " " + long_text;  // one word per wrapped line
    pdf_dsl_page_add_paragraph(full, three_lines);
    pdf_dsl_page_add_paragraph(full, "berikut");
    const std::string svg = svg_of(document_with({full}), 0);
    // With a heading and a title, the rule sits at 64 and the body starts at 120. The next
    // paragraph starts at 178, 58 lower, after the three wrapped lines.
    EXPECT_NE(svg.find(R"(y1="64.0")"), std::string::npos);
    EXPECT_NE(svg.find(R"(y="120.0" font-size="10.5")"), std::string::npos);
    EXPECT_NE(svg.find(R"(y="178.0" font-size="10.5" fill="#1e293b" line-height="1.6">berikut<)"), std::string::npos)
        << svg;
}

TEST(PdfPageSvg, ElementGeometryAndWatermark) {
    PdfDslPage page = pdf_dsl_page_new(1, "", "");
    pdf_dsl_page_add_redaction_box(page, 50, 350, 495, 24, "NIK");
    pdf_dsl_page_add_stamp(page, "  disetujui ", 400, 700, "");
    pdf_dsl_page_add_stamp(page, "Lunas", 10, 10, "");
    pdf_dsl_page_add_pqc_signature(page, "Budi", "Auditor", "ML-DSA-87", "Sekarang", "", 380, 140);
    pdf_dsl_page_add_note(page, "n1", "Ani", "catatan rahasia", 1, 1, "");
    pdf_dsl_page_add_paragraph(page, R"(a < b & "c" &amp;)");
    page.watermark = "DRAF";
    PdfDslDocument document = document_with({page, pdf_dsl_page_new(2, "", "")});
    document.watermark = "RAHASIA";
    const std::string svg = svg_of(document, 0);
    // PDF y runs up from the bottom and SVG y runs down from the top, so y = 841.89 − y − h. The
    // box gives 841.89 − 350 − 24 = 467.89, the stamp gives 841.89 − 700 − 48 = 93.89, and the
    // signature gives 841.89 − 140 − 75 = 626.89. Text is escaped once, so an existing "&amp;"
    // becomes "&amp;amp;".
    for (std::string_view piece :
         {R"(<rect x="50.0" y="467.9" width="495.0" height="24.0")", R"(<text x="56.0" y="483.5")",
          R"(translate(400.0, 93.9) rotate(-6))", R"(fill="#15803d" letter-spacing="1.5">APPROVED<)",
          R"(fill="#7c3aed" letter-spacing="1.5">LUNAS<)", R"x(translate(380.0, 626.9)" filter="url(#shadow)")x",
          R"(>Terverifikasi<)", R"(a &lt; b &amp; &quot;c&quot; &amp;amp;)", R"(letter-spacing="6">DRAF<)"})
        EXPECT_NE(svg.find(piece), std::string::npos) << piece;
    // Notes are not drawn on the preview, so their text never appears.
    EXPECT_EQ(svg.find("catatan rahasia"), std::string::npos);
    // A page without its own watermark takes the document's watermark.
    EXPECT_NE(svg_of(document, 1).find(R"(letter-spacing="6">RAHASIA<)"), std::string::npos);
    document.pages[1].watermark = "";
    // An explicitly empty page watermark overrides the document's, leaving an empty watermark
    // text.
    EXPECT_NE(svg_of(document, 1).find(R"(letter-spacing="6"></text>)"), std::string::npos);
}

TEST(PdfStampKinds, Classification) {
    // Matching ignores case and surrounding spaces. "disetujui" maps to Approved and "resmi" to
    // Final. Unknown text is Custom, with its text upper-cased as the label; empty text gives an
    // empty label.
    const std::tuple<std::string_view, PdfStampKindTag, std::string_view, std::string_view> cases[] = {
        {"  disetujui ", PdfStampKindTag::Approved, "APPROVED", "#15803d"},
        {"sangat rahasia", PdfStampKindTag::Confidential, "CONFIDENTIAL", "#dc2626"},
        {"Terverifikasi", PdfStampKindTag::Valid, "VALID", "#15803d"},
        {"resmi", PdfStampKindTag::Final, "FINAL", "#1d4ed8"},
        {"DITOLAK", PdfStampKindTag::Rejected, "REJECTED", "#dc2626"},
        {"Lunas", PdfStampKindTag::Custom, "LUNAS", "#7c3aed"},
        {"", PdfStampKindTag::Custom, "", "#7c3aed"},
    };
    for (const auto& [text, tag, label, colour] : cases) {
        const PdfStampKind kind = pdf_stamp_kind_from_text(text);
        EXPECT_EQ(kind.tag, tag) << text;
        EXPECT_EQ(pdf_stamp_kind_label(kind), label) << text;
        EXPECT_EQ(pdf_stamp_kind_svg_colour(kind), colour) << text;
    }
}

TEST(PdfPlainText, HeaderPagesAndParagraphsOnly) {
    PdfDslPage page = pdf_dsl_page_new(1, "J", "H");
    pdf_dsl_page_add_paragraph(page, "p1");
    pdf_dsl_page_add_paragraph(page, "p2");
    pdf_dsl_page_add_stamp(page, "FINAL", 1, 1, "");
    page.watermark = "W";
    // Plain text holds the title, author and organization, a blank line, then per page a marker,
    // the title, the heading and each paragraph, one per line. Stamps and watermarks are left out.
    EXPECT_EQ(pdf_dsl_document_plain_text(document_with({page})), "T\nA\nO\n\n--- Halaman 1 ---\nJ\nH\np1\np2\n");
}

}  // namespace
}  // namespace tarvo::office
