// XLSX packages: a workbook as a minimal SpreadsheetML archive that
// spreadsheet programs open.  Values only: strings inline in their cells,
// formulas without a cached result, no styles and no shared strings.
#pragma once

#include <string>

#include "office/sheet.hpp"

namespace tarvo::office {

// The bytes of the package: [Content_Types].xml, _rels/.rels,
// xl/workbook.xml, xl/_rels/workbook.xml.rels, xl/worksheets/sheetN.xml per
// sheet, docProps/core.xml (stamped with the current UTC time) and
// docProps/app.xml, stored in that order.  Never fails.
std::string xlsx_write_package(const XlsxWorkbook& workbook);

}  // namespace tarvo::office
