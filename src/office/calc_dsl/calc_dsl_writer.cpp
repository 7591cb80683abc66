/*
 * Writes a workbook back as text that calc_dsl_parse reads: title and author, then a "lembar("
 * block for each sheet and a "grafik(" block for each chart. It uses the same keys and the same
 * closing ")" and "}" lines the parser looks for. Sheet cells are written only as "baris(" rows,
 * and formats are not written at all.
 */
#include "office/calc_dsl/calc_dsl_writer.hpp"

#include "office/dsl/doc_dsl_writer.hpp"

namespace tarvo::office {

namespace {

// The value goes between double quotes unchanged, unlike cell texts, which pass through
// dsl_append_escaped_quoted.
void write_verbatim_field(std::string& out, std::string_view indent, std::string_view key, std::string_view value,
                          bool comma) {
    out += indent;
    out += key;
    out += ": \"";
    out += value;
    out += comma ? "\",\n" : "\"\n";
}

void write_sheet(std::string& out, const CalcDslSheet& sheet) {
    out += "    lembar(\"";
    out += sheet.name;
    out += "\") {\n";
    std::vector<const std::string*> entries(sheet.max_col);
    for (uint32_t row = 1; row <= sheet.max_row; ++row) {
        bool any = false;
        for (uint32_t col = 1; col <= sheet.max_col; ++col) {
            const auto it = sheet.cells.find(cell_reference_text(row, col));
            entries[col - 1] = it == sheet.cells.end() ? nullptr : &it->second;
            // A row is written only when some cell in it holds non-empty text.
            any = any || (entries[col - 1] != nullptr && !entries[col - 1]->empty());
        }
        if (!any) continue;
        out += "        baris([";
        for (uint32_t col = 0; col < sheet.max_col; ++col) {
            if (col > 0) out += ", ";
            // Missing cells become empty quoted entries so that the other cells keep their
            // columns: with max_col 3 and only B2 set, row 2 is written as ["", value, ""].
            dsl_append_escaped_quoted(out, entries[col] == nullptr ? std::string_view() : *entries[col]);
        }
        out += "])\n";
    }
    out += "    }\n\n";
}

}  // namespace

std::string workbook_to_calc_dsl(const CalcDslWorkbook& workbook) {
    std::string out = "// Tarvo-Lang Raverazad Spreadsheet DSL\nbuku_kerja {\n";
    write_verbatim_field(out, "    ", "judul", workbook.title, true);
    write_verbatim_field(out, "    ", "penulis", workbook.author, true);
    out += '\n';
    for (const CalcDslSheet& sheet : workbook.sheets) write_sheet(out, sheet);
    for (const DslChart& chart : workbook.charts) {
        out += "    grafik(\n";
        write_verbatim_field(out, "        ", "jenis", chart.kind, true);
        write_verbatim_field(out, "        ", "judul", chart.title, true);
        write_verbatim_field(out, "        ", "rentang_label", chart.label_range, true);
        write_verbatim_field(out, "        ", "rentang_data", chart.data_range, false);
        out += "    )\n\n";
    }
    out += "}\n";
    return out;
}

}  // namespace tarvo::office
