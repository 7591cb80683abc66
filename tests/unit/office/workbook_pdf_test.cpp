// Workbooks printed as PDF reports: headings and rules per sheet, the texts
// of the cells (formats in the body only), and where each sheet starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "office/workbook_pdf.hpp"

namespace tarvo::office {
namespace {

// Collects the text of every PdfText element in page order and skips lines and rectangles, so
// tests can look for cell strings without knowing the layout.
std::vector<std::string> report_texts(const PdfPage& page) {
    std::vector<std::string> out;
    for (const PdfElement& e : page.elements)
        if (const auto* t = std::get_if<PdfText>(&e)) out.push_back(t->text);
    return out;
}

// The match is on whole strings, so "2" is not found inside "2.50" or "120".
bool report_has_text(const PdfPage& page, std::string_view text) {
    for (const std::string& t : report_texts(page))
        if (t == text) return true;
    return false;
}

// Only percentage is set; every other field keeps its default.
CellFormat percent_format() {
    CellFormat f;
    f.percentage = true;
    return f;
}

// With the sheet list emptied, the document still has exactly one page, empty, and takes its title
// and author from the workbook on an A4 page.
TEST(WorkbookPdf, NoSheetsGiveTheEmptyPage) {
    XlsxWorkbook workbook = xlsx_workbook_new("Buku");
    workbook.author = "Sari";
    workbook.sheets.clear();
    const PdfDocument doc = xlsx_workbook_to_pdf(workbook);
    EXPECT_EQ(doc.title, "Buku");
    EXPECT_EQ(doc.author, "Sari");
    EXPECT_EQ(doc.page_size.kind, PageSize::Kind::A4);
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_TRUE(doc.pages[0].elements.empty());
}

TEST(WorkbookPdf, EmptySheetShowsHeadingAndRuleOnly) {
    // A sheet with zero rows or zero columns counts as empty either way: only the heading and the
    // rule under it, 6 points lower (771.89 to 765.89), are drawn.
    for (auto [rows, cols] : {std::pair{0u, 3u}, std::pair{3u, 0u}}) {
        XlsxWorkbook workbook = xlsx_workbook_new("Buku");
        workbook.sheets[0].max_row = rows;
        workbook.sheets[0].max_col = cols;
        const PdfDocument doc = xlsx_workbook_to_pdf(workbook);
        ASSERT_EQ(doc.pages.size(), 1u);
        const PdfPage& page = doc.pages[0];
        ASSERT_EQ(page.elements.size(), 2u);
        const PdfText& heading = std::get<PdfText>(page.elements[0]);
        EXPECT_EQ(heading.text, "Laporan Lembar Kerja: Sheet1");
        EXPECT_EQ(heading.x, 50.0f);
        EXPECT_FLOAT_EQ(heading.y, 771.89f);
        EXPECT_EQ(heading.font_size, 14.0f);
        EXPECT_TRUE(heading.bold);
        EXPECT_EQ(heading.color_rgb, (PdfRgb{0.05f, 0.2f, 0.4f}));
        const PdfLine& rule = std::get<PdfLine>(page.elements[1]);
        EXPECT_FLOAT_EQ(rule.y1, 765.89f);
        EXPECT_EQ(rule.x2, 545.0f);
        EXPECT_EQ(rule.color_rgb, (PdfRgb{0.2f, 0.4f, 0.7f}));
    }
}

// Row 1 is the header. Its 1.234 prints "1.23", not "123.4%", even though it has the percentage
// format, while the same format on row 4 gives "25.0%". Numbers in the body show two decimals
// ("2.50", "-0.50", 1.005 as "1.00").
TEST(WorkbookPdf, CellTextsFormatsOnlyBelowTheHeader) {
    XlsxWorkbook workbook = xlsx_workbook_new("Buku");
    Worksheet& sheet = workbook.sheets[0];
    worksheet_set_cell(sheet, 1, 1, cell_number(1.234));
    worksheet_set_format(sheet, 1, 1, percent_format());
    worksheet_set_cell(sheet, 1, 2, cell_text("Kepala"));
    worksheet_set_cell(sheet, 2, 1, cell_number(2.0));
    worksheet_set_cell(sheet, 2, 2, cell_number(2.5));
    worksheet_set_cell(sheet, 3, 1, cell_number(-0.5));
    worksheet_set_cell(sheet, 3, 2, cell_formula("SUM(A1:A3)"));
    worksheet_set_cell(sheet, 4, 1, cell_bool(true));
    worksheet_set_cell(sheet, 4, 2, cell_number(0.25));
    worksheet_set_format(sheet, 4, 2, percent_format());
    worksheet_set_format(sheet, 5, 1, percent_format());  // a format without a cell prints nothing
    worksheet_set_cell(sheet, 5, 2, cell_number(1.005));
    const PdfDocument doc = xlsx_workbook_to_pdf(workbook);
    ASSERT_EQ(doc.pages.size(), 1u);
    const PdfPage& page = doc.pages[0];
    for (std::string_view want : {"1.23", "Kepala", "2", "2.50", "-0.50", "=SUM(A1:A3)", "true", "25.0%", "1.00"})
        EXPECT_TRUE(report_has_text(page, want)) << want;
    EXPECT_FALSE(report_has_text(page, "123.4%"));
    // The table starts 32 points under the top line.
    float highest = 0;
    for (const PdfElement& e : page.elements)
        if (const auto* r = std::get_if<PdfRectangle>(&e)) highest = std::max(highest, r->y + r->h);
    EXPECT_FLOAT_EQ(highest, 771.89f - 32);
}

// 120 rows cannot fit on one page. The test checks that the last row lands on the page just before
// the last, and that the second sheet begins on a fresh page.
TEST(WorkbookPdf, EverySheetStartsOnAPageAfterThePreviousTable) {
    XlsxWorkbook workbook = xlsx_workbook_new("Buku");
    for (uint32_t row = 1; row <= 120; ++row) worksheet_set_cell(workbook.sheets[0], row, 1, cell_number(row));
    xlsx_workbook_add_sheet(workbook, "Kedua");
    worksheet_set_cell(workbook.sheets[1], 1, 1, cell_text("Hanya kepala"));
    const PdfDocument doc = xlsx_workbook_to_pdf(workbook);
    ASSERT_GE(doc.pages.size(), 3u);
    EXPECT_EQ(report_texts(doc.pages[0]).front(), "Laporan Lembar Kerja: Sheet1");
    EXPECT_TRUE(report_has_text(doc.pages[doc.pages.size() - 2], "120"));
    const PdfPage& last = doc.pages.back();
    EXPECT_EQ(report_texts(last).front(), "Laporan Lembar Kerja: Kedua");
    EXPECT_TRUE(report_has_text(last, "Hanya kepala"));
    // Pages between the first and the last belong to the first sheet's table only.
    for (size_t i = 1; i + 1 < doc.pages.size(); ++i)
        EXPECT_FALSE(report_has_text(doc.pages[i], "Laporan Lembar Kerja: Kedua")) << i;
}

}  // namespace
}  // namespace tarvo::office
