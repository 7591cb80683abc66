// Workbooks printed as a PDF report: every sheet on a page of its own under a
// heading and a rule, its used range as a table that flows over pages.
#pragma once

#include "office/pdf_model.hpp"
#include "office/sheet.hpp"

namespace tarvo::office {

// An A4 document titled like the workbook, with its author.  Row 1 is the
// table's header, shown without formats; the other rows show their cells
// under their formats.  A workbook without sheets gives one empty page.
PdfDocument xlsx_workbook_to_pdf(const XlsxWorkbook& workbook);

}  // namespace tarvo::office
