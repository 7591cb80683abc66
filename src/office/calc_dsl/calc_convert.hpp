// A spreadsheet-language workbook as the editor's grid (JSON) and as the
// XLSX model, where each cell text is given its type.
#pragma once

#include <nlohmann/json.hpp>

#include "office/calc_dsl/calc_dsl.hpp"
#include "office/sheet.hpp"

namespace tarvo::office {

// Sheets under "Sheet1", "Sheet2" ... by position; at least 30 rows and 12
// columns; keys in the view's fixed order.
nlohmann::ordered_json calc_workbook_to_json_value(const CalcDslWorkbook& workbook);
// The seven fields of a cell format, absent ones as null.
nlohmann::ordered_json calc_cell_format_to_json(const CellFormat& format);
// "=..." a formula, number text a number, true/benar/false/salah (any ASCII
// case) a truth value, else text; cells and formats under keys that are no
// reference are left out.
XlsxWorkbook calc_workbook_to_xlsx(const CalcDslWorkbook& workbook);

}  // namespace tarvo::office
