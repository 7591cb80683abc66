// A chart of a spreadsheet-language workbook as a self-contained SVG text:
// bars, a line or a pie over the values of a range of the first sheet.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "office/calc_dsl/calc_dsl.hpp"

namespace tarvo::office {

// Errors: "Grafik indeks {i} tidak ditemukan", "Buku kerja tidak memiliki
// lembar data", "Rentang data atau label kosong untuk grafik".
Result<std::string, std::string> calc_render_chart_svg(const CalcDslWorkbook& workbook, size_t index);

// The texts of the cells of an A1 range such as "A2:B5", row by row (an
// absent cell reads as empty); none for a text that is no range or a range
// of more than 100,000 cells.
std::vector<std::string> calc_sheet_range_values(const CalcDslSheet& sheet, std::string_view range);

}  // namespace tarvo::office
