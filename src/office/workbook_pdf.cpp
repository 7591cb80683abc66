// Workbooks printed as PDF reports.
#include "office/workbook_pdf.hpp"

#include <string>
#include <vector>

#include "office/pdf_table.hpp"
#include "office/strip_markup.hpp"

namespace tarvo::office {

namespace {

constexpr PdfRgb kSheetHeadingColor = {0.05f, 0.2f, 0.4f};
constexpr PdfRgb kSheetRuleColor = {0.2f, 0.4f, 0.7f};

std::vector<std::string> sheet_row_texts(const Worksheet& sheet, uint32_t row, bool with_formats) {
    std::vector<std::string> texts;
    texts.reserve(sheet.max_col);
    // The col != 0 test ends the loop if col wraps around, which happens when max_col is the
    // largest uint32_t.
    for (uint32_t col = 1; col <= sheet.max_col && col != 0; ++col) {
        // A missing cell reads as the shared Empty value, so every row yields exactly max_col
        // texts and the table stays rectangular.
        const CellValue& value = worksheet_get_cell(sheet, row, col);
        const CellFormat* format = with_formats ? worksheet_find_format(sheet, row, col) : nullptr;
        texts.push_back(format ? cell_value_format_display(value, *format) : cell_value_to_string(value));
    }
    return texts;
}

void print_sheet(PdfDocument& doc, const Worksheet& sheet, float top) {
    auto& elements = pdf_current_page(doc).elements;
    // The heading and its rule go on the current page; the rule runs 6 points below, from x 50 to
    // 545, the same 495-point width the table is given.
    pdf_page_add_text(elements, "Laporan Lembar Kerja: " + sheet.name, 50, top, 14, true, kSheetHeadingColor);
    pdf_page_add_line(elements, 50, top - 6, 545, top - 6, 1, kSheetRuleColor);
    // A sheet with no used range shows only its heading and rule.
    if (sheet.max_row == 0 || sheet.max_col == 0) return;
    const std::vector<std::string> header = sheet_row_texts(sheet, 1, false);
    std::vector<std::vector<std::string>> body;
    for (uint32_t row = 2; row <= sheet.max_row && row != 0; ++row) body.push_back(sheet_row_texts(sheet, row, true));
    // The table starts 32 points below the heading, with column widths shared out by the
    // plain-text lengths of the header and body.
    pdf_add_table(doc, header, body, 50, top - 32, compute_table_column_widths(header, body, 495), {});
}

}  // namespace

PdfDocument xlsx_workbook_to_pdf(const XlsxWorkbook& workbook) {
    PdfDocument doc = pdf_document_new(workbook.title);
    doc.author = workbook.author;
    const float top = doc.page_size.content_top();
    for (size_t i = 0; i < workbook.sheets.size(); ++i) {
        // Each sheet after the first starts a new page; top is read once, since the document has a
        // single page size.
        if (i > 0) pdf_add_page(doc);
        print_sheet(doc, workbook.sheets[i], top);
    }
    return doc;
}

}  // namespace tarvo::office
