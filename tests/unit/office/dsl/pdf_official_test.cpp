// The official PDF layout of a PDF-language document, as element lists, the
// text it leaves out under redaction boxes (read back from the written file),
// and the personal-data redaction of paragraphs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../../child_process.hpp"
#include "office/pdf_dsl/pdf_official.hpp"
#include "office/pdf_writer.hpp"

namespace tarvo::office {
namespace {

// Rounds to two decimals first and then prints with %.6g, so float noise and trailing zeros
// vanish: 42.0 prints as "42" and 545.28 stays "545.28". Six significant digits cover every page
// coordinate used here.
std::string num(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", std::round(static_cast<double>(value) * 100.0) / 100.0);
    return buffer;
}

std::string rgb(const PdfRgb& c) { return "(" + num(c[0]) + "," + num(c[1]) + "," + num(c[2]) + ")"; }

// One line per element, numbers to two decimals: what the tables below list.
std::string describe(const PdfElement& element) {
    // Style letters are joined in the fixed order b, i, m, and "-" means none; for example "bm" is
    // bold monospace.
    if (const auto* t = std::get_if<PdfText>(&element)) {
        std::string style = std::string(t->bold ? "b" : "") + (t->italic ? "i" : "") + (t->monospace ? "m" : "");
        return "text '" + t->text + "' " + num(t->font_size) + " @" + num(t->x) + "," + num(t->y) + " " +
               (style.empty() ? "-" : style) + " " + rgb(t->color_rgb);
    }
    // Prints both end points, then the stroke width after "w".
    if (const auto* l = std::get_if<PdfLine>(&element))
        return "line " + num(l->x1) + "," + num(l->y1) + " " + num(l->x2) + "," + num(l->y2) + " w" + num(l->width) +
               " " + rgb(l->color_rgb);
    // "fill" appears only for filled rectangles, so an outline and a filled box with the same
    // geometry still read differently.
    if (const auto* r = std::get_if<PdfRectangle>(&element))
        return "rect " + num(r->x) + "," + num(r->y) + " " + num(r->w) + "x" + num(r->h) + (r->fill ? " fill " : " ") +
               rgb(r->color_rgb);
    // Same layout as a plain rectangle, with the corner radius after "r".
    if (const auto* r = std::get_if<PdfRoundedRectangle>(&element))
        return "round " + num(r->x) + "," + num(r->y) + " " + num(r->w) + "x" + num(r->h) + " r" + num(r->radius) +
               (r->fill ? " fill " : " ") + rgb(r->color_rgb);
    // Any other element kind prints as a bare "polygon" with no geometry.
    return "polygon";
}

std::vector<std::string> describe(const PdfPage& page) {
    std::vector<std::string> out;
    for (const PdfElement& element : page.elements) out.push_back(describe(element));
    return out;
}

// The page's elements between the body and the footer's three.
std::vector<std::string> middle(const PdfPage& page, size_t skip) {
    // Drops the first skip entries and the last three, which are the footer rule and its two
    // texts. The page must hold at least skip + 3 elements, or the iterators pass each other.
    std::vector<std::string> all = describe(page);
    return {all.begin() + static_cast<std::ptrdiff_t>(skip), all.end() - 3};
}

// Replaces the single page that pdf_official_document_new creates with exactly the pages given.
PdfDslDocument document_of(std::vector<PdfDslPage> pages) {
    PdfDslDocument document = pdf_official_document_new("Dokumen");
    document.pages = std::move(pages);
    return document;
}

TEST(PdfOfficialLayout, DefaultDocument) {
    const PdfDslDocument document = pdf_official_document_new("Surat Edaran");
    EXPECT_EQ(document.author, "Tarvo Office Suite");
    EXPECT_EQ(document.page_size, "A4");
    ASSERT_EQ(document.pages.size(), 1u);
    EXPECT_EQ(document.pages[0].number, 1u);
    EXPECT_EQ(document.pages[0].title, "Surat Edaran");
    // The watermark and the signature metadata both start unset, and neither flag is on.
    EXPECT_FALSE(document.security_pdp || document.pqc_signed || document.watermark || document.pqc_meta);
}

TEST(PdfOfficialLayout, A4PageWithHeadingTitleAndBody) {
    PdfDslPage page = pdf_dsl_page_new(4, "Judul", "TAJUK");
    pdf_dsl_page_add_paragraph(page, "baris satu\nbaris dua");
    pdf_dsl_page_add_paragraph(page, "akhir");
    PdfDslDocument document = document_of({page});
    document.author = "Penulis";
    document.watermark = "DRAF";
    const PdfDocument pdf = pdf_document_render_signed(document);
    EXPECT_EQ(pdf.author, "Penulis");
    EXPECT_EQ(pdf.watermark_text, std::optional<std::string>("DRAF"));
    EXPECT_EQ(pdf.page_size.kind, PageSize::Kind::A4);
    EXPECT_TRUE(pdf.enable_auto_header_footer);
    ASSERT_EQ(pdf.pages.size(), 1u);
    EXPECT_TRUE(pdf.pages[0].links.empty());
    // The document watermark comes first, under everything. The footer numbers the page by its DSL
    // number (4), not its position, against a count of one page. The right footer text starts 140
    // left of the right margin.
    EXPECT_EQ(describe(pdf.pages[0]), (std::vector<std::string>{
                                          "text 'DRAF' 42 @120,420 b (0.88,0.88,0.9)",
                                          "text 'TAJUK' 8.5 @50,781.89 b (0.4,0.45,0.5)",
                                          "line 50,773.89 545.28,773.89 w0.75 (0.75,0.8,0.85)",
                                          "text 'Judul' 14 @50,756.89 b (0.08,0.12,0.18)",
                                          "text 'baris satu' 10 @50,728.89 - (0.15,0.18,0.22)",
                                          "text 'baris dua' 10 @50,714.39 - (0.15,0.18,0.22)",
                                          "text 'akhir' 10 @50,689.89 - (0.15,0.18,0.22)",
                                          "line 50,50 545.28,50 w0.5 (0.8,0.85,0.9)",
                                          "text 'TarvoPDF Raverazad Workbench \u2022 Halaman 4 dari 1' 8 @50,35 - "
                                          "(0.45,0.5,0.55)",
                                          "text 'STANDAR ISO 32000-1 / UU PDP' 8 @405.28,35 b (0.2,0.45,0.3)",
                                      }));
    // The outline entry takes the page title at level 1, but its y_pos is the first body line
    // (728.89), not the title's own baseline (756.89).
    ASSERT_EQ(pdf.bookmarks.size(), 1u);
    EXPECT_EQ(pdf.bookmarks[0].title, "Judul");
    EXPECT_EQ(num(pdf.bookmarks[0].y_pos), "728.89");
    EXPECT_EQ(pdf.bookmarks[0].level, 1);
}

// With only a heading on the page, the first element is the heading and the second is the rule.
TEST(PdfOfficialLayout, PageSizesAndBareBody) {
    struct Case {
        std::string size;
        PageSize::Kind kind;
        std::string heading, rule, footer_right;
    };
    // Size names match without regard to case ("LEGAL"), but a leading space or an empty name
    // falls back to A4. For Letter (612 by 792), the heading is at 792 − 60 = 732, the rule ends
    // at 612 − 50 = 562, and the right footer starts at 562 − 140 = 422. For Legal, the heading is
    // at 1008 − 60 = 948.
    for (const Case& c : std::vector<Case>{
             {"letter", PageSize::Kind::Letter, "@50,732", "line 50,724 562,724", "@422,35"},
             {"LEGAL", PageSize::Kind::Legal, "@50,948", "line 50,940 562,940", "@422,35"},
             {" legal", PageSize::Kind::A4, "@50,781.89", "line 50,773.89 545.28,773.89", "@405.28,35"},
             {"", PageSize::Kind::A4, "@50,781.89", "line 50,773.89 545.28,773.89", "@405.28,35"},
         }) {
        PdfDslDocument document = document_of({pdf_dsl_page_new(1, "", "H")});
        document.page_size = c.size;
        const PdfDocument pdf = pdf_document_render_signed(document);
        EXPECT_EQ(pdf.page_size.kind, c.kind) << c.size;
        const std::vector<std::string> lines = describe(pdf.pages[0]);
        EXPECT_NE(lines[0].find(c.heading), std::string::npos) << c.size << ": " << lines[0];
        EXPECT_TRUE(lines[1].starts_with(c.rule)) << c.size << ": " << lines[1];
        EXPECT_NE(lines.back().find(c.footer_right), std::string::npos) << c.size << ": " << lines.back();
    }

    // With no heading and no title, the first paragraph takes the heading's place at 781.89, and
    // nothing enters the outline.
    PdfDslPage bare = pdf_dsl_page_new(1, "", "");
    pdf_dsl_page_add_paragraph(bare, "isi");
    const PdfDocument pdf = pdf_document_render_signed(document_of({bare}));
    EXPECT_EQ(describe(pdf.pages[0])[0], "text 'isi' 10 @50,781.89 - (0.15,0.18,0.22)");
    EXPECT_TRUE(pdf.bookmarks.empty());
}

TEST(PdfOfficialLayout, OnePdfPageAndFooterPerPage) {
    PdfDslPage own_mark = pdf_dsl_page_new(2, "B", "");
    own_mark.watermark = "SALINAN";
    const PdfDocument pdf = pdf_document_render_signed(
        document_of({pdf_dsl_page_new(1, "A", ""), own_mark, pdf_dsl_page_new(3, " ", "")}));
    ASSERT_EQ(pdf.pages.size(), 3u);
    // The second-to-last element is the footer's left text, and each page counts against all three
    // pages.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NE(describe(pdf.pages[k]).at(describe(pdf.pages[k]).size() - 2)
                      .find("Halaman " + std::to_string(k + 1) + " dari 3'"),
                  std::string::npos);
    // A page's own watermark is drawn with the same size, position and colour as a document
    // watermark.
    EXPECT_EQ(describe(pdf.pages[1])[0], "text 'SALINAN' 42 @120,420 b (0.88,0.88,0.9)");
    ASSERT_EQ(pdf.bookmarks.size(), 2u);  // the blank title adds none
    // Only "A" and "B" produce entries, so the second entry points at page index 1.
    EXPECT_EQ(pdf.bookmarks[1].page_index, 1u);
}

// With no heading, title or paragraph, everything before the footer is a placed element, hence a
// skip of 0. The note adds nothing to the page.
TEST(PdfOfficialLayout, PlacedElements) {
    PdfDslPage page = pdf_dsl_page_new(1, "", "");
    pdf_dsl_page_add_redaction_box(page, 300, 500, 40, 10, "");
    pdf_dsl_page_add_redaction_box(page, 50, 350, 495, 24, "NIK");
    pdf_dsl_page_add_stamp(page, "ditolak", 400, 700, "");
    pdf_dsl_page_add_stamp(page, "arsip", 10, 20, "Disimpan");
    pdf_dsl_page_add_note(page, "c1", "Ani", "catatan", 10, 10, "");
    pdf_dsl_page_add_pqc_signature(page, "", "", "", "", "", 380, 140);
    const PdfDocument pdf = pdf_document_render_signed(document_of({page}));
    // A box is a near-black filled rectangle. Its label, drawn only when non-empty, goes at x + 8,
    // y + 7.2 in 8-point bold monospace. A stamp is a 140×48 rounded frame with a second frame
    // inset by 3, and its text sits at x + 12, y + 18. "ditolak" shows as REJECTED in red, while
    // "arsip" uses the purple of other kinds and shows its given label "Disimpan" instead. The
    // signature is a 190×75 panel with four text lines, empty here.
    EXPECT_EQ(middle(pdf.pages[0], 0), (std::vector<std::string>{
                                           "rect 300,500 40x10 fill (0.05,0.05,0.05)",
                                           "rect 50,350 495x24 fill (0.05,0.05,0.05)",
                                           "text 'NIK' 8 @58,357.2 bm (0.9,0.9,0.9)",
                                           "round 400,700 140x48 r4 (0.82,0.15,0.15)",
                                           "round 403,703 134x42 r2 (0.82,0.15,0.15)",
                                           "text 'REJECTED' 14 @412,718 b (0.82,0.15,0.15)",
                                           "round 10,20 140x48 r4 (0.45,0.2,0.65)",
                                           "round 13,23 134x42 r2 (0.45,0.2,0.65)",
                                           "text 'Disimpan' 14 @22,38 b (0.45,0.2,0.65)",
                                           "round 380,140 190x75 r5 fill (0.96,0.97,0.99)",
                                           "round 380,140 190x75 r5 (0.09,0.2,0.42)",
                                           "round 382,142 186x71 r4 (0.8,0.85,0.92)",
                                           "text '[TTE PASCA-KUANTUM]' 8 @388,201 b (0.09,0.2,0.42)",
                                           "line 388,197 562,197 w0.5 (0.75,0.8,0.88)",
                                           "text '' 9.5 @388,185 b (0.08,0.12,0.18)",
                                           "text '' 8 @388,173 - (0.35,0.4,0.48)",
                                           "text '' 7 @388,161 m (0.15,0.55,0.25)",
                                           "text '' 7 @388,148 i (0.5,0.55,0.6)",
                                       }));
}

// A title and a paragraph each with a box over part of them, placed from the
// measured widths: the box over the number starts a point into its first
// digit and ends a point before the end of its last.
PdfDslDocument document_with_covered_text() {
    // The first box runs from one point inside the first digit to one point before the end of the
    // last, and its y range 750–762 spans the body baseline 753.89. The second box starts one
    // point past the bold "Data Warga" and spans 778–798, which covers the title baseline 781.89.
    PdfDslPage page = pdf_dsl_page_new(1, "Data Warga Rahasia", "");
    pdf_dsl_page_add_paragraph(page, "NIK 3171234567890123 milik warga");
    const float digits_left = 50 + pdf_measure_text_width("NIK ", 10, false, false);
    const float digits_right = 50 + pdf_measure_text_width("NIK 3171234567890123", 10, false, false);
    pdf_dsl_page_add_redaction_box(page, digits_left + 1, 750, digits_right - digits_left - 2, 12, "NIK");
    pdf_dsl_page_add_redaction_box(page, 51 + pdf_measure_text_width("Data Warga", 14, true, false), 778, 300, 20, "");
    return document_of({page});
}

TEST(PdfOfficialLayout, TextUnderARedactionBoxIsLeftOut) {
    const PdfDocument pdf = pdf_document_render_signed(document_with_covered_text());
    // The remaining text must restart exactly where the whole digit string ends, so both partly
    // covered digits are dropped entirely.
    const std::string after_digits = num(50 + pdf_measure_text_width("NIK 3171234567890123", 10, false, false));
    const std::vector<std::string> lines = describe(pdf.pages[0]);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{
                  "text 'Data Warga' 14 @50,781.89 b (0.08,0.12,0.18)",
                  "text 'NIK ' 10 @50,753.89 - (0.15,0.18,0.22)",
                  "text ' milik warga' 10 @" + after_digits + ",753.89 - (0.15,0.18,0.22)",
              }));
    // The box's own label lies over the box, not under it.
    EXPECT_NE(lines.at(4).find("text 'NIK' 8"), std::string::npos);
    // The outline names the page by what is left of its title.
    ASSERT_EQ(pdf.bookmarks.size(), 1u);
    // The remaining title text is "Data Warga" without the space before the covered word.
    EXPECT_EQ(pdf.bookmarks[0].title, "Data Warga");
}

// The box spans x 40–240 and y 770–800, which takes in the whole 14-point title at 781.89, so the
// outline gets no entry.
TEST(PdfOfficialLayout, WhollyCoveredTitleHasNoOutlineEntry) {
    PdfDslPage page = pdf_dsl_page_new(1, "Rahasia", "");
    pdf_dsl_page_add_redaction_box(page, 40, 770, 200, 30, "");
    EXPECT_TRUE(pdf_document_render_signed(document_of({page})).bookmarks.empty());
}

TEST(PdfOfficialLayout, WrittenFileHoldsNoTextUnderTheBox) {
    // Both external tools are needed, so the test is skipped rather than failed when either is
    // missing.
    if (!testing_support::program_on_path("qpdf") || !testing_support::program_on_path("pdftotext")) GTEST_SKIP() << "qpdf atau pdftotext tidak terpasang";
    // The process id keeps concurrent runs from writing the same file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tarvo_pdf_official_" + std::to_string(getpid()) + ".pdf");
    std::ofstream(file, std::ios::binary) << pdf_write_bytes(pdf_document_render_signed(document_with_covered_text()));
    const auto check = testing_support::run_child({"qpdf", "--check", file.string()}, {.merge_stderr = true});
    const auto text = testing_support::run_child({"pdftotext", file.string(), "-"}, {.merge_stderr = true});
    // The file is removed before any expectation runs, so a failure does not leave it behind.
    std::filesystem::remove(file);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(text.status, 0) << text.out;
    // pdftotext reads the text actually stored in the file, so covered digits and "Rahasia" must
    // be gone from the content, not merely painted over.
    for (const char* beside : {"NIK", "milik warga", "Data Warga"})
        EXPECT_NE(text.out.find(beside), std::string::npos) << beside << " in " << text.out;
    for (const char* under : {"3171", "0123", "Rahasia"})
        EXPECT_EQ(text.out.find(under), std::string::npos) << under << " in " << text.out;
}

// The return value counts masked paragraphs: two here, the NIK line and the phone line. A 16-digit
// number keeps its first six and last four digits ("317123******0123"). A 12-digit phone keeps
// four at each end ("0812****7890"). Titles are left unmasked.
TEST(PdfOfficialRedaction, MasksParagraphsAndMarksPages) {
    PdfDslPage second = pdf_dsl_page_new(2, "NIK 3171234567890123", "");
    pdf_dsl_page_add_paragraph(second, "NIK 3171234567890123");
    pdf_dsl_page_add_paragraph(second, "HP 081234567890");
    pdf_dsl_page_add_paragraph(second, "tanpa data");
    PdfDslPage first = pdf_dsl_page_new(1, "A", "");
    pdf_dsl_page_add_paragraph(first, "biasa");
    PdfDslDocument document = document_of({first, second, pdf_dsl_page_new(3, "C", "")});
    EXPECT_EQ(pdf_redact_pdp(document), 2u);
    EXPECT_TRUE(document.security_pdp);
    // The first page keeps only its own paragraph, while the second and third pages each end with
    // the added box.
    EXPECT_EQ(document.pages[0].elements.size(), 1u);
    EXPECT_EQ(document.pages[1].paragraphs,
              (std::vector<std::string>{"NIK 317123******0123", "HP 0812****7890", "tanpa data"}));
    // The masked text also replaces the paragraph inside the element list, not only in the
    // paragraphs vector.
    EXPECT_EQ(std::get<PdfDslParagraph>(document.pages[1].elements[0]).text, "NIK 317123******0123");
    EXPECT_EQ(document.pages[1].title, "NIK 3171234567890123");
    for (size_t k : {1u, 2u}) {
        const auto* box = std::get_if<PdfDslRedactionBox>(&document.pages[k].elements.back());
        ASSERT_NE(box, nullptr) << k;
        EXPECT_EQ(box->label, "UU PDP NO. 27/2022 - SENSOR OTOMATIS");
        EXPECT_EQ(std::vector<float>({box->x, box->y, box->w, box->h}), std::vector<float>({50, 350, 495, 24}));
    }

    // A second pass finds nothing left to mask and adds no further boxes.
    const size_t before = document.pages[1].elements.size() + document.pages[2].elements.size();
    EXPECT_EQ(pdf_redact_pdp(document), 0u);
    EXPECT_EQ(document.pages[1].elements.size() + document.pages[2].elements.size(), before);
}

// The email counts as one masked paragraph. A page that already has its own box gets no extra one,
// so the page keeps two elements.
TEST(PdfOfficialRedaction, OwnBoxOrNothingToMask) {
    PdfDslPage boxed = pdf_dsl_page_new(1, "", "");
    pdf_dsl_page_add_paragraph(boxed, "surel ani@contoh.id");
    pdf_dsl_page_add_redaction_box(boxed, 1, 2, 3, 4, "X");
    PdfDslDocument document = document_of({boxed});
    EXPECT_EQ(pdf_redact_pdp(document), 1u);
    EXPECT_EQ(document.pages[0].elements.size(), 2u);

    PdfDslDocument clean = document_of({pdf_dsl_page_new(1, "Bersih", "")});
    pdf_dsl_page_add_paragraph(clean.pages[0], "tidak ada data pribadi");
    EXPECT_EQ(pdf_redact_pdp(clean), 0u);
    EXPECT_EQ(clean.pages[0].elements.size(), 1u);
    // The flag is set even when nothing was masked.
    EXPECT_TRUE(clean.security_pdp);
}

}  // namespace
}  // namespace tarvo::office
