// The spreadsheet view's commands: one formula evaluated, a workbook packaged
// and measured, cells as CSV; the cells travel with each call.
#include <cmath>

#include "desktop/office_bridge/frame.hpp"
#include "kripto/pure_crypto.hpp"
#include "office/formula.hpp"
#include "office/sheet.hpp"
#include "office/xlsx.hpp"

namespace tarvo::desktop {

namespace {

// The members of the "cells" object: number text becomes a number, other
// text stays text, any other value an empty text; rejected references are
// skipped.
void apply_payload_cells(office::Worksheet& sheet, const OJson& holder) {
    // With no "cells" object, the sheet is left unchanged.
    const OJson* cells = payload_object(holder, "cells");
    if (!cells) return;
    for (const auto& [reference, value] : cells->items()) {
        office::CellValue cell = office::cell_text("");
        if (value.is_string()) {
            const std::string text = value.get<std::string>();
            const auto number = office::parse_number_text(text);
            // Text such as "12.5" is stored as the number 12.5; text the parser declines, such as
            // "abc", stays text.
            cell = number ? office::cell_number(*number) : office::cell_text(text);
        }
        (void)office::worksheet_set_cell_a1(sheet, reference, std::move(cell));
    }
}

}  // namespace

// Evaluates against a fresh sheet named Sheet1 that holds only the payload's cells. An evaluation
// error becomes the command's error and quotes the formula.
Result<OJson, std::string> office_cmd_calc_evaluasi(const OJson& payload) {
    // A missing formula evaluates "=SUM(0)".
    const std::string formula = payload_text(payload, "formula").value_or("=SUM(0)");
    office::Worksheet sheet = office::worksheet_new("Sheet1");
    apply_payload_cells(sheet, payload);
    auto result = office::xlsx_evaluate_formula(sheet, formula);
    if (!result.is_ok()) return Err("Galat evaluasi rumus '" + formula + "': " + std::move(result).error());
    const office::CellValue& value = result.value();
    // Numeric text counts as numeric, so a text result "42" reports 42. Other kinds and non-finite
    // numbers report null, which JSON can carry where NaN and infinity cannot.
    std::optional<double> number;
    if (value.kind == office::CellValue::Kind::Number) number = value.number;
    else if (value.kind == office::CellValue::Kind::Text) number = office::parse_number_text(value.text);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["formula"] = formula;
    reply["hasil_display"] = office::cell_value_to_string(value);
    reply["nilai_numerik"] = number && std::isfinite(*number) ? OJson(*number) : OJson(nullptr);
    return reply;
}

// The new workbook's first sheet is reused: the first entry renames it, later entries append
// sheets, and each entry's cells go into the sheet just named. With no sheets array, the workbook
// is packaged as created.
Result<OJson, std::string> office_cmd_calc_simpan_xlsx(const OJson& payload) {
    const std::string name = payload_text(payload, "judul").value_or("BukuKerja.xlsx");
    office::XlsxWorkbook workbook = office::xlsx_workbook_new(name);
    if (const OJson* sheets = payload_array(payload, "sheets")) {
        for (size_t i = 0; i < sheets->size(); ++i) {
            const OJson& entry = (*sheets)[i];
            const std::string sheet_name = payload_text(entry, "name").value_or("Sheet");
            if (i == 0) workbook.sheets.front().name = sheet_name;
            else workbook.sheets.push_back(office::worksheet_new(sheet_name));
            apply_payload_cells(workbook.sheets.back(), entry);
        }
    }
    const std::string package = office::xlsx_write_package(workbook);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["nama_berkas"] = name;
    reply["total_sheets"] = static_cast<uint64_t>(workbook.sheets.size());
    reply["ukuran_bytes"] = static_cast<uint64_t>(package.size());
    // The size and digest are of the package bytes; the bytes themselves are not returned.
    reply["sha256"] = kripto::pure_sha256_hex(package);
    return reply;
}

Result<OJson, std::string> office_cmd_calc_ekspor_csv(const OJson& payload) {
    office::Worksheet sheet = office::worksheet_new("Export");
    apply_payload_cells(sheet, payload);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["csv_text"] = office::worksheet_to_csv(sheet);
    // The sheet's extent after the cells are applied, as the worksheet records it.
    reply["baris"] = static_cast<uint64_t>(sheet.max_row);
    reply["kolom"] = static_cast<uint64_t>(sheet.max_col);
    return reply;
}

}  // namespace tarvo::desktop
