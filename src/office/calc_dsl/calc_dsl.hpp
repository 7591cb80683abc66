// The spreadsheet language of the office editor: a workbook of sheets with
// header rows, data rows, single cells by A1 reference and charts over
// ranges of the first sheet.  Every cell holds text; the XLSX conversion is
// where a text becomes a number, a truth value or a formula.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/ordered_map.h>

#include "office/sheet.hpp"

namespace tarvo::office {

struct CalcDslSheet {
    std::string name;
    // Keyed by the upper-cased reference; keys that are no reference stay.
    tsl::ordered_map<std::string, std::string> cells{};
    tsl::ordered_map<std::string, CellFormat> formats{};
    uint32_t max_row = 0;  // over the cells stored under a valid reference
    uint32_t max_col = 0;
};

struct DslChart {
    std::string kind;  // "pie"/"lingkaran", "line"/"garis"; anything else draws bars
    std::string title;
    std::string label_range;
    std::string data_range;
    std::vector<std::string> color_palette{};  // "#rrggbb", never empty
};

struct CalcDslWorkbook {
    std::string title;
    std::string author;
    std::vector<CalcDslSheet> sheets{};  // never empty
    std::vector<DslChart> charts{};
};

CalcDslWorkbook calc_workbook_new(std::string title);
CalcDslSheet calc_sheet_new(std::string name);
void calc_sheet_set_cell_a1(CalcDslSheet& sheet, std::string_view reference, std::string value);
DslChart calc_chart_default();
// Never fails; lines that match no form are ignored.
CalcDslWorkbook calc_dsl_parse(std::string_view text);

}  // namespace tarvo::office
