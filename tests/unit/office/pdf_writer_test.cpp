// The PDF writer's layout, number formats and text encoding.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cmath>

#include "office/pdf_writer.hpp"

using namespace tarvo::office;

namespace {

// The content stream of the first page.
std::string first_content(const std::string& pdf) {
    // The search starts at the beginning of the output, so the result is whatever stream the
    // writer emits first. Skipping 7 characters steps over "stream\n", and the end is the first
    // "endstream", so the text between them comes back unchanged.
    const size_t start = pdf.find("stream\n") + 7;
    return pdf.substr(start, pdf.find("endstream") - start);
}

// The search resumes one byte after each hit, so matches may overlap: "aa" in "aaa" counts 2. The
// pptx test's helper of the same name skips the whole needle instead.
size_t count(const std::string& s, const std::string& needle) {
    size_t n = 0;
    for (size_t p = s.find(needle); p != std::string::npos; p = s.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace

// Each value goes through both formatters. The shortest form drops trailing zeros and never uses
// an exponent, so 1e10f prints all its digits and 1e-5f prints as 0.00001. The fixed form rounds,
// so 445.28003f becomes 445.28 and 1e-5f becomes 0.00. NaN and both infinities print as zero in
// both formats.
TEST(PdfWriter, NumberFormats) {
    const struct {
        float value;
        const char* shortest;
        const char* two;
    } cases[] = {
        {595.28f, "595.28", "595.28"}, {50, "50", "50.00"},          {0.1f, "0.1", "0.10"},
        {-3.5f, "-3.5", "-3.50"},      {445.28003f, "445.28003", "445.28"}, {1e10f, "10000000000", "10000000000.00"},
        {1e-5f, "0.00001", "0.00"},    {NAN, "0", "0.00"},           {INFINITY, "0", "0.00"},
        {-INFINITY, "0", "0.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pdf_format_number(c.value), c.shortest);
        EXPECT_EQ(pdf_format_fixed(c.value, 2), c.two);
    }
    // The second argument sets the number of decimals, so three digits pad 0.1 out to 0.100.
    EXPECT_EQ(pdf_format_fixed(0.1f, 3), "0.100");
}

// The parentheses and the backslash each get a backslash escape. Characters that exist in WinAnsi
// become three-digit octal escapes of their WinAnsi code: the bullet is 0x95, which is octal 225,
// and é is 0xE9, which is octal 351. Characters with no WinAnsi code become a single space each,
// so the three inputs on the third check give three spaces. A newline and the control byte 0x01
// pass through as raw bytes.
TEST(PdfWriter, EscapesTextAsWinAnsi) {
    EXPECT_EQ(pdf_escape_string("a(b)\\c"), "a\\(b\\)\\\\c");
    EXPECT_EQ(pdf_escape_string("\u2022 \u00e9 \u20ac \u00a0"), "\\225 \\351 \\200 \\240");
    EXPECT_EQ(pdf_escape_string("\u0416\U0001F600\u0085"), "   ");
    EXPECT_EQ(pdf_escape_string("a\nb\x01"), "a\nb\x01");
}

// A new document holds nine objects plus the free entry 0, which is why the table reads "0 10" and
// the trailer has /Size 10. The header is 15 bytes long, so the catalog, object 1, starts at
// offset 15, which is the first in-use cross-reference entry.
TEST(PdfWriter, NewDocumentLayout) {
    const std::string pdf = pdf_write_bytes(pdf_document_new("Laporan Uji"));
    EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    EXPECT_EQ(pdf.find("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"), 15u);
    EXPECT_NE(pdf.find("<< /Type /Pages /Kids [ 8 0 R ] /Count 1 /MediaBox [ 0 0 595.28 841.89 ] >>"),
              std::string::npos);
    // The encoding name appears five times in a fresh document, so adding or removing an object
    // that names it changes this count.
    EXPECT_EQ(count(pdf, "/Encoding /WinAnsiEncoding"), 5u);
    EXPECT_NE(pdf.find("xref\n0 10\n0000000000 65535 f \n0000000015 00000 n \n"), std::string::npos);
    EXPECT_NE(pdf.find("trailer\n<< /Size 10 /Root 1 0 R /Info << /Title (Laporan Uji) /Author (Tarvo Office Suite)"),
              std::string::npos);
    // The "$" pins the trailer to the end of the output: a 14-digit creation time ending in Z,
    // then startxref, an offset and %%EOF with its final newline.
    EXPECT_TRUE(RE2::PartialMatch(pdf, "/CreationDate \\(D:\\d{14}Z\\) >> >>\nstartxref\n\\d+\n%%EOF\n$"));
    // Every cross-reference entry points at its object.
    const size_t xref = pdf.find("xref\n");
    // The header "xref\n0 10\n" takes 10 bytes and each entry takes exactly 20, entry 0 included,
    // so entry k starts at xref + 30 + 20 * (k - 1). Its first 10 characters are the byte offset.
    // The compare length is the digits of k plus 6 for " 0 obj".
    for (int k = 1; k <= 9; ++k) {
        const size_t offset = std::stoul(pdf.substr(xref + 30 + 20 * (k - 1), 10));
        EXPECT_EQ(pdf.compare(offset, std::to_string(k).size() + 6, std::to_string(k) + " 0 obj"), 0) << k;
    }
    // startxref must hold the byte offset of the "xref" keyword itself.
    EXPECT_NE(pdf.find("startxref\n" + std::to_string(xref) + "\n"), std::string::npos);

    // With the header and footer off and nothing added, the first page's content stream is empty
    // and its Length is 0.
    PdfDocument bare = pdf_document_new("x");
    bare.enable_auto_header_footer = false;
    EXPECT_NE(pdf_write_bytes(bare).find("<< /Length 0 >>\nstream\nendstream\n"), std::string::npos);
}

// A new document uses objects 1 to 9, with its page at 8 and that page's content at 9. Each added
// page takes two more objects, so the three pages are objects 8, 10 and 12. The outline root is
// then object 14 and its items are 15 and 16, giving /Size 17.
TEST(PdfWriter, OutlineObjectsAndClamping) {
    PdfDocument doc = pdf_document_new("x");
    pdf_add_page(doc);
    pdf_add_page(doc);
    pdf_add_bookmark(doc, "Satu", 0, 700, 0);
    // Page index 7 is past the last page (index 2), so it is clamped to object 12. The y value
    // 12.345f is stored slightly above 12.345, so it rounds to 12.35. The last argument differs
    // from the first bookmark's, yet both items sit directly under the root and are linked by
    // /Prev and /Next.
    pdf_add_bookmark(doc, "Dua", 7, 12.345f, 1);
    const std::string pdf = pdf_write_bytes(doc);
    EXPECT_NE(pdf.find("/Pages 2 0 R /Outlines 14 0 R >>"), std::string::npos);
    EXPECT_NE(pdf.find("14 0 obj\n<< /Type /Outlines /First 15 0 R /Last 16 0 R /Count 2 >>"), std::string::npos);
    EXPECT_NE(pdf.find("15 0 obj\n<< /Title (Satu) /Parent 14 0 R /Next 16 0 R /Dest [ 8 0 R /XYZ 0 700.00 null ] >>"),
              std::string::npos);
    EXPECT_NE(pdf.find("16 0 obj\n<< /Title (Dua) /Parent 14 0 R /Prev 15 0 R /Dest [ 12 0 R /XYZ 0 12.35 null ] >>"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Size 17 "), std::string::npos);

    // With every page removed, the Kids array is empty. The bookmark still gets a destination of
    // object 8, and its y of 0 prints as 0.00.
    PdfDocument empty = pdf_document_new("x");
    empty.pages.clear();
    pdf_add_bookmark(empty, "B", 3, 0, 0);
    const std::string none = pdf_write_bytes(empty);
    EXPECT_NE(none.find("/Kids [  ] /Count 0"), std::string::npos);
    EXPECT_NE(none.find("/Dest [ 8 0 R /XYZ 0 0.00 null ]"), std::string::npos);
}

// A title with non-ASCII characters is written as a UTF-16BE hex string that starts with the FEFF
// mark. The check-mark emoji is first replaced by "[OK] ", which includes its trailing space (the
// final 0020). An ASCII author stays a literal string with its parentheses escaped, and the
// bookmark's euro sign shows as 20AC.
TEST(PdfWriter, TitlesOutsideThePage) {
    PdfDocument doc = pdf_document_new("Kaf\u00e9 \u2705");
    doc.author = "Ana (QA)";
    pdf_add_bookmark(doc, "Bab \u20ac", 0, 1, 0);
    const std::string pdf = pdf_write_bytes(doc);
    // Non-ASCII titles as UTF-16BE, after the sanitiser ("[OK] ").
    EXPECT_NE(pdf.find("/Title <FEFF004B0061006600E90020005B004F004B005D0020> /Author (Ana \\(QA\\))"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Title <FEFF004200610062002020AC> /Parent"), std::string::npos);
    // The page header shows the same title in WinAnsi.
    EXPECT_NE(first_content(pdf).find("Tm (Kaf\\351 [OK] ) Tj"), std::string::npos);
}

// The header title is counted in characters, not bytes. A title of exactly 80 characters stays
// whole. The 81-character one keeps 77 characters (76 e's and one é, written as \351) and then
// gets "...", which makes 80. The /Info title is still written as hex.
TEST(PdfWriter, HeaderTitleIsShortenedToEightyCharacters) {
    const std::string eighty(80, 'e');
    EXPECT_NE(first_content(pdf_write_bytes(pdf_document_new(eighty))).find("(" + eighty + ")"), std::string::npos);
    const std::string long_title = std::string(76, 'e') + "\u00e9\u00e9\u00e9\u00e9\u00e9";
    const std::string pdf = pdf_write_bytes(pdf_document_new(long_title));
    EXPECT_NE(first_content(pdf).find("(" + std::string(76, 'e') + "\\351...)"), std::string::npos);
    EXPECT_NE(pdf.find("/Title <FEFF"), std::string::npos);

    // A newline in the title becomes a space in the page header.
    PdfDocument multi = pdf_document_new("a\nb");
    EXPECT_NE(first_content(pdf_write_bytes(multi)).find("Tm (a b) Tj"), std::string::npos);
}

// A Letter page is 612 by 792 points. The header text sits at y 757 (792 - 35), the header rule at
// y 750, and both rules run from x 50 to x 562 (612 - 50). The footer text starts at x 462 (612 -
// 150) at y 35, with its rule at y 45.
TEST(PdfWriter, LetterPageFooterAndHeader) {
    PdfDocument doc = pdf_document_new("x");
    doc.page_size = {PageSize::Kind::Letter};
    const std::string content = first_content(pdf_write_bytes(doc));
    EXPECT_NE(content.find("1 0 0 1 50 757 Tm (x) Tj ET 0.5 w 0.8 0.8 0.8 RG 50 750 m 562 750 l S Q\n"),
              std::string::npos);
    EXPECT_NE(content.find("BT 1 0 0 1 462 35 Tm (Halaman 1 dari 1) Tj ET 0.5 w 0.8 0.8 0.8 RG 50 45 m 562 45 l S Q\n"),
              std::string::npos);
}

// The exact stream shows each element's operators in insertion order. The watermark is drawn even
// with empty text, as gray 36-point F1 text rotated 45 degrees (0.707). Text with NaN or infinite
// coordinates is placed at 0 0. Filled shapes use rg and f, while outlines use RG with a default
// width of 0.75. A polygon with no points emits nothing, one with a single point emits only "m f",
// and an unfilled one ends with "s", which closes the path before stroking.
TEST(PdfWriter, Elements) {
    PdfDocument doc = pdf_document_new("x");
    doc.enable_auto_header_footer = false;
    pdf_set_watermark_text(doc, "");
    auto& el = pdf_current_page(doc).elements;
    pdf_page_add_styled_text(el, "a(b)\nc \u2022", 50.5f, 700, 11, true, true, true, {1, 0, 0});
    pdf_page_add_styled_text(el, "", 1, 2, 9, true, true, false, {0, 0, 0});
    pdf_page_add_text(el, "n", NAN, INFINITY, 9, true, {0, 0, 0});
    pdf_page_add_line(el, 0, 1, 2, 3, 0.5f, {0.1f, 0.2f, 0.3f});
    pdf_page_add_rect(el, 1, 2, 3, 4, true, {0, 0, 0});
    pdf_page_add_rect(el, 1, 2, 3, 4, false, {0, 0, 0});
    el.push_back(PdfPolygon{{}, true, {0, 0, 0}});
    el.push_back(PdfPolygon{{{1, 2}}, true, {0, 0, 0}});
    el.push_back(PdfPolygon{{{1, 2}, {3.333f, 4}}, false, {0, 0, 0}});
    // The radius 5 is clamped to 2, which is half of the smaller side (4). The curve control
    // points sit 0.55 of the radius from each corner, so 2 * 0.55 = 1.1 gives 9.10 and 0.90.
    // Rounded-rectangle colours print with three decimals.
    el.push_back(PdfRoundedRectangle{0, 0, 10, 4, 5, true, {1, 0.5f, 0}});
    // A negative radius acts as zero, so every curve collapses onto its corner point. The stroke
    // width is 1.0 here, not 0.75.
    el.push_back(PdfRoundedRectangle{0, 0, 10, 4, -1, false, {0, 0, 0}});
    EXPECT_EQ(first_content(pdf_write_bytes(doc)),
              "q 0.9 0.9 0.9 rg BT /F1 36 Tf 0.707 0.707 -0.707 0.707 150 250 Tm () Tj ET Q\n"
              "BT /F4 11 Tf 1 0 0 rg 1 0 0 1 50.5 700 Tm (a\\(b\\) c \\225) Tj ET\n"
              "BT /F5 9 Tf 0 0 0 rg 1 0 0 1 1 2 Tm () Tj ET\n"
              "BT /F2 9 Tf 0 0 0 rg 1 0 0 1 0 0 Tm (n) Tj ET\n"
              "0.1 0.2 0.3 RG 0.5 w 0 1 m 2 3 l S\n"
              "0 0 0 rg 1 2 3 4 re f\n"
              "0 0 0 RG 0.75 w 1 2 3 4 re S\n"
              "0 0 0 rg 1.00 2.00 m f\n"
              "0 0 0 RG 0.75 w 1.00 2.00 m 3.33 4.00 l s\n"
              "1.000 0.500 0.000 rg\n"
              "2.00 0.00 m 8.00 0.00 l 9.10 0.00 10.00 0.90 10.00 2.00 c 10.00 2.00 l 10.00 3.10 9.10 4.00 8.00 4.00 c "
              "2.00 4.00 l 0.90 4.00 0.00 3.10 0.00 2.00 c 0.00 2.00 l 0.00 0.90 0.90 0.00 2.00 0.00 c h\nf\n"
              "0.000 0.000 0.000 RG 1.0 w\n"
              "0.00 0.00 m 10.00 0.00 l 10.00 0.00 10.00 0.00 10.00 0.00 c 10.00 4.00 l 10.00 4.00 10.00 4.00 10.00 "
              "4.00 c 0.00 4.00 l 0.00 4.00 0.00 4.00 0.00 4.00 c 0.00 0.00 l 0.00 0.00 0.00 0.00 0.00 0.00 c h\nS\n");
}

// The URI's parentheses get backslash escapes. é is written as its UTF-8 bytes, percent-encoded as
// %C3%A9, while the space is left as it is. The /Annots array comes before /Contents 9 0 R in the
// page dictionary.
TEST(PdfWriter, LinkAnnotations) {
    PdfDocument doc = pdf_document_new("x");
    PdfPage& page = pdf_current_page(doc);
    // 2.005f is a little above 2.005: the binary value is what is rounded.
    pdf_page_add_link(page, 1, 2.005f, 3.5f, 4, "https://contoh.id/a(b)");
    pdf_page_add_link(page, 0, 0, 1, 1, "https://contoh.id/caf\u00e9 x");
    const std::string pdf = pdf_write_bytes(doc);
    EXPECT_NE(pdf.find(" /Annots [ << /Type /Annot /Subtype /Link /Rect [ 1.00 2.01 3.50 4.00 ] /Border [ 0 0 0 ] "
                       "/A << /S /URI /URI (https://contoh.id/a\\(b\\)) >> >> << /Type /Annot /Subtype /Link /Rect "
                       "[ 0.00 0.00 1.00 1.00 ] /Border [ 0 0 0 ] /A << /S /URI /URI (https://contoh.id/caf%C3%A9 x) "
                       ">> >> ]  /Contents 9 0 R >>"),
              std::string::npos);
}
