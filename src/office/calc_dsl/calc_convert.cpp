/*
 * Converts a spreadsheet-language workbook two ways: into an ordered JSON value for the program,
 * and into an XlsxWorkbook with typed cells. The JSON side keeps each cell's text as written and
 * keys sheets by position as Sheet1, Sheet2 and so on. The XLSX side parses each text through
 * typed_value into a formula, number, truth value or text. Both walk the sheets in order, and the
 * XLSX side copies cell values before formats.
 */
#include "office/calc_dsl/calc_convert.hpp"

#include <algorithm>

#include "office/dsl/dsl_lines.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json optional_value(const std::optional<T>& value) {
    // An absent optional becomes JSON null, so every format key is always present.
    return value ? Json(*value) : Json(nullptr);
}

CellValue typed_value(std::string_view raw) {
    const std::string_view text = trim_white_space(raw);
    // The text is trimmed first. "=SUM(A1:A3)" is stored as a formula without its "=".
    if (text.starts_with('=')) return cell_formula(std::string(text.substr(1)));
    // Numbers are tried before the truth words, so "1" becomes the number 1, not true.
    if (const auto number = parse_number_text(text)) return cell_number(*number);
    if (dsl_is_word_any_case(text, "true") || dsl_is_word_any_case(text, "benar")) return cell_bool(true);
    if (dsl_is_word_any_case(text, "false") || dsl_is_word_any_case(text, "salah")) return cell_bool(false);
    return cell_text(std::string(text));
}

Json sheet_json(const CalcDslSheet& sheet) {
    Json cells = Json::object();
    for (const auto& [key, text] : sheet.cells) cells[key] = text;
    Json formats = Json::object();
    for (const auto& [key, format] : sheet.formats) formats[key] = calc_cell_format_to_json(format);
    // The reported grid is at least 30 rows by 12 columns. A sheet using 5 rows still reports
    // maxRow 30.
    return Json{{"name", sheet.name},
                {"cells", std::move(cells)},
                {"formats", std::move(formats)},
                {"maxRow", std::max<uint32_t>(sheet.max_row, 30)},
                {"maxCol", std::max<uint32_t>(sheet.max_col, 12)}};
}

}  // namespace

Json calc_cell_format_to_json(const CellFormat& format) {
    return Json{{"currency", optional_value(format.currency)},
                {"percentage", format.percentage},
                {"decimals", optional_value(format.decimals)},
                {"bold", format.bold},
                {"italic", format.italic},
                {"background_hex", optional_value(format.background_hex)},
                {"text_color_hex", optional_value(format.text_color_hex)}};
}

Json calc_workbook_to_json_value(const CalcDslWorkbook& workbook) {
    Json sheets = Json::object();
    for (size_t i = 0; i < workbook.sheets.size(); ++i)
        sheets["Sheet" + std::to_string(i + 1)] = sheet_json(workbook.sheets[i]);
    Json charts = Json::array();
    for (const DslChart& chart : workbook.charts)
        charts.push_back(Json{{"kind", chart.kind},
                              {"title", chart.title},
                              {"label_range", chart.label_range},
                              {"data_range", chart.data_range},
                              {"color_palette", chart.color_palette}});
    // activeSheet is "Sheet1" even when the workbook has no sheets.
    return Json{{"activeSheet", "Sheet1"},
                {"sheets", std::move(sheets)},
                {"charts", std::move(charts)},
                {"title", workbook.title},
                {"author", workbook.author}};
}

XlsxWorkbook calc_workbook_to_xlsx(const CalcDslWorkbook& workbook) {
    XlsxWorkbook out = xlsx_workbook_new(workbook.title);
    for (size_t i = 0; i < workbook.sheets.size(); ++i) {
        const CalcDslSheet& sheet = workbook.sheets[i];
        // The first sheet reuses the new workbook's sheet at index 0; each later sheet is
        // appended. Either way it is renamed to the source sheet's name.
        Worksheet& target = i == 0 ? out.sheets[0] : xlsx_workbook_add_sheet(out, sheet.name);
        target.name = sheet.name;
        // Keys that do not parse as a cell reference are skipped without an error.
        for (const auto& [key, text] : sheet.cells)
            if (const auto cell = parse_cell_reference(key))
                worksheet_set_cell(target, cell.value().first, cell.value().second, typed_value(text));
        // Formats go on after all the cell values of that sheet.
        for (const auto& [key, format] : sheet.formats)
            if (const auto cell = parse_cell_reference(key))
                worksheet_set_format(target, cell.value().first, cell.value().second, format);
    }
    return out;
}

}  // namespace tarvo::office
