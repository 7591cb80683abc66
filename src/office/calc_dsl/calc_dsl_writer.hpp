// The spreadsheet language written back from its model: the canonical text
// the editor shows for a workbook.
#pragma once

#include <string>

#include "office/calc_dsl/calc_dsl.hpp"

namespace tarvo::office {

// One row line per grid row with a non-empty cell, all `max_col` entries;
// cells under keys that are no canonical reference are never written.
std::string workbook_to_calc_dsl(const CalcDslWorkbook& workbook);

}  // namespace tarvo::office
