/*
 * Reads the spreadsheet language into a workbook, one trimmed line at a time. calc_dsl_parse skips
 * lines under four characters and "//" lines, then acts on each line's prefix: workbook title and
 * author, "lembar(" to switch the current sheet, and "grafik(" to read_chart, which takes over the
 * loop index until the chart's closing line. Any other line goes to the current sheet. Every cell
 * passes through calc_sheet_set_cell_a1, whose running max_row decides where each later "baris("
 * row lands, so the order of lines places the data.
 */
#include "office/calc_dsl/calc_dsl.hpp"

#include <algorithm>

#include "base/unicode_case.hpp"
#include "office/dsl/dsl_lines.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

// The items between the line's first "[" and its last "]", empty ones kept;
// none when either is missing or the "]" comes first.
std::vector<std::string> row_items(std::string_view line) {
    const size_t open = line.find('[');
    const size_t close = line.rfind(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
    return dsl_list_items(line.substr(open + 1, close - open - 1), true);
}

// Item k goes to column k + 1 of the given row, so the first item lands in column A; empty items
// are stored too and can raise max_row and max_col.
void store_row(CalcDslSheet& sheet, const std::vector<std::string>& items, uint32_t row) {
    for (size_t k = 0; k < items.size(); ++k)
        calc_sheet_set_cell_a1(sheet, cell_reference_text(row, static_cast<uint32_t>(k + 1)), items[k]);
}

void read_header_row(CalcDslSheet& sheet, std::string_view line) {
    const auto items = row_items(line);
    store_row(sheet, items, 1);
    CellFormat header;
    header.background_hex = "#f1f5f9";
    header.bold = true;
    for (size_t k = 0; k < items.size(); ++k)
        sheet.formats[cell_reference_text(1, static_cast<uint32_t>(k + 1))] = header;
}

// Splits the argument of "sel(" at every comma, trims each piece, strips the quote characters and
// drops pieces that end up empty. The first two pieces left are reference and value, and later
// ones are ignored. With fewer than two nothing is stored, so sel("B2", "") leaves the sheet
// unchanged.
void read_cell(CalcDslSheet& sheet, std::string_view line) {
    std::vector<std::string> pieces;
    const std::string argument = dsl_call_argument(line, "sel(");
    std::string_view rest = argument;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view piece = dsl_strip_chars(trim_white_space(rest.substr(0, comma)), "\"'");
        if (!piece.empty()) pieces.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (pieces.size() >= 2) calc_sheet_set_cell_a1(sheet, pieces[0], std::move(pieces[1]));
}

void set_if_quoted(std::string& field, std::string_view line) {
    const auto value = dsl_first_quoted(line);
    if (value && !value->empty()) field = std::string(*value);
}

// Reads the chart whose "grafik(" line is lines[i]; returns the index of the
// line that ends it (the last line when none does).
size_t read_chart(CalcDslWorkbook& workbook, const std::vector<std::string_view>& lines, size_t i) {
    // The language's own defaults replace the title and ranges from calc_chart_default, while the
    // kind and palette stay.
    DslChart chart = calc_chart_default();
    chart.title = "Visualisasi Data";
    chart.label_range = "A2:A5";
    chart.data_range = "B2:B5";
    const size_t first = i;
    // The scan starts on the "grafik(" line itself, so a key on that line is read too; later lines
    // that start with "}" or ")" end the chart, and lines without a key, such as rows, are passed
    // over with no effect.
    for (; i < lines.size(); ++i) {
        const std::string_view line = trim_white_space(lines[i]);
        // Keys are found anywhere in the line, and the first match in the chain below wins, so
        // each line sets at most one field.
        const auto has = [&](std::string_view key) { return line.find(key) != std::string_view::npos; };
        if (has("jenis:")) set_if_quoted(chart.kind, line);
        else if (has("judul:")) set_if_quoted(chart.title, line);
        else if (has("rentang_label:") || has("label_range:")) set_if_quoted(chart.label_range, line);
        else if (has("rentang_data:") || has("data_range:")) set_if_quoted(chart.data_range, line);
        else if (i != first && !line.empty() && (line.front() == '}' || line.front() == ')')) break;
    }
    workbook.charts.push_back(std::move(chart));
    // Returning the closing line's index lets the caller's ++i step past it. With no closing line,
    // i equals lines.size(), and the clamp to the last index ends the caller's loop.
    return std::min(i, lines.size() - 1);
}

// A header, data row or single cell line of the current sheet; others are ignored.
void read_sheet_line(CalcDslSheet& sheet, std::string_view line) {
    // The first data row goes to row 2, leaving row 1 for a header even when none has come. Later
    // rows follow the highest stored row, so after sel("C10", ...) the next row lands in row 11.
    if (line.starts_with("baris_header(") || line.starts_with("header(")) read_header_row(sheet, line);
    else if (line.starts_with("baris(")) store_row(sheet, row_items(line), sheet.max_row == 0 ? 2 : sheet.max_row + 1);
    else if (line.starts_with("sel(")) read_cell(sheet, line);
}

void open_sheet(CalcDslWorkbook& workbook, size_t& current, std::string_view line) {
    std::string name = dsl_call_argument(line, "lembar(");
    if (name.empty()) return;
    // The default sheet from calc_workbook_new is renamed only while it is the sole sheet and
    // holds no cells. Cells written before the first "lembar(" therefore keep it under its default
    // name, and a new sheet is added beside it.
    if (workbook.sheets.size() == 1 && workbook.sheets[0].cells.empty()) {
        workbook.sheets[0].name = std::move(name);
        current = 0;
        return;
    }
    workbook.sheets.push_back(calc_sheet_new(std::move(name)));
    current = workbook.sheets.size() - 1;
}

}  // namespace

CalcDslWorkbook calc_workbook_new(std::string title) {
    CalcDslWorkbook workbook{.title = std::move(title), .author = "Tarvo Raverazad Calc Engine"};
    workbook.sheets.push_back(calc_sheet_new("Ringkasan Keuangan"));
    return workbook;
}

CalcDslSheet calc_sheet_new(std::string name) { return CalcDslSheet{.name = std::move(name)}; }

// Upper-casing first makes "b3" and "B3" one cell. Only keys that parse as a reference move
// max_row and max_col, but all keys are stored.
void calc_sheet_set_cell_a1(CalcDslSheet& sheet, std::string_view reference, std::string value) {
    std::string key = utf8_to_upper(reference);
    if (const auto cell = parse_cell_reference(key)) {
        sheet.max_row = std::max(sheet.max_row, cell.value().first);
        sheet.max_col = std::max(sheet.max_col, cell.value().second);
    }
    sheet.cells[std::move(key)] = std::move(value);
}

DslChart calc_chart_default() {
    return DslChart{"batang", "Grafik Data TarvoCalc", "A2:A6", "B2:B6",
                    {"#185abd", "#107c41", "#d83b01", "#8764b8", "#008272"}};
}

CalcDslWorkbook calc_dsl_parse(std::string_view text) {
    CalcDslWorkbook workbook = calc_workbook_new("BukuKerja_Tarvo");
    size_t current = 0;
    const std::vector<std::string_view> lines = dsl_split_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trim_white_space(lines[i]);
        if (line.size() < 4 || line.starts_with("//")) continue;
        if (line.starts_with("judul:")) set_if_quoted(workbook.title, line);
        else if (line.starts_with("penulis:")) set_if_quoted(workbook.author, line);
        else if (line.starts_with("lembar(")) open_sheet(workbook, current, line);
        else if (line.starts_with("grafik(")) i = read_chart(workbook, lines, i);
        else read_sheet_line(workbook.sheets[current], line);
    }
    return workbook;
}

}  // namespace tarvo::office
