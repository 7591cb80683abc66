// The spreadsheet language's commands: a workbook compiled from its text into
// the editor's grid, chart drawings and canonical text; the editor's grid
// written back as text; one chart drawn over cells sent with the call.
#include "desktop/office_bridge/frame.hpp"
#include "desktop/office_bridge/source_text.hpp"
#include "office/calc_dsl/calc_chart.hpp"
#include "office/calc_dsl/calc_convert.hpp"
#include "office/calc_dsl/calc_dsl_writer.hpp"
#include "office/xlsx.hpp"

namespace tarvo::desktop {

namespace {

// Only text members of the "cells" object are cells; numbers and the rest
// are skipped.
void store_cell_map(office::CalcDslSheet& sheet, const OJson& holder) {
    // When there is no "cells" object, the sheet keeps whatever it already held.
    const OJson* cells = payload_object(holder, "cells");
    if (!cells) return;
    // Each member name is passed on as an A1 reference, and calc_sheet_set_cell_a1 decides what a
    // reference means.
    for (const auto& [reference, value] : cells->items())
        if (value.is_string()) office::calc_sheet_set_cell_a1(sheet, reference, value.get<std::string>());
}

}  // namespace

// The source is parsed once, and that one workbook feeds every output: the XLSX package, of which
// only the length is kept, the grid JSON, the canonical DSL text and one SVG per chart.
Result<OJson, std::string> office_cmd_calc_compile_dsl(const OJson& payload) {
    // If the source cannot be obtained, TRY ends the command with that failure; the prefix string
    // goes toward its message.
    const std::string source = TRY(office_payload_source(payload, "Gagal membaca berkas DSL Calc: "));
    // calc_dsl_parse returns a workbook, not a Result, so nothing in the source can make this
    // command fail past the read.
    const office::CalcDslWorkbook workbook = office::calc_dsl_parse(source);
    // The package bytes are built only so their size can be reported, and are then dropped.
    const uint64_t package_length = office::xlsx_write_package(office::calc_workbook_to_xlsx(workbook)).size();
    OJson grid = office::calc_workbook_to_json_value(workbook);
    std::string text = office::workbook_to_calc_dsl(workbook);
    OJson svgs = OJson::array();
    // A chart whose render fails is skipped without an error, so chart_svgs can be shorter than
    // total_grafik, and an SVG's position need not match its chart's index.
    for (size_t i = 0; i < workbook.charts.size(); ++i) {
        auto svg = office::calc_render_chart_svg(workbook, i);
        if (svg.is_ok()) svgs.push_back(std::move(svg).value());
    }
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = workbook.title;
    reply["total_lembar"] = static_cast<uint64_t>(workbook.sheets.size());
    reply["total_grafik"] = static_cast<uint64_t>(workbook.charts.size());
    reply["grid_json"] = std::move(grid);
    reply["chart_svgs"] = std::move(svgs);
    reply["xlsx_bytes_len"] = package_length;
    reply["tarvo_dsl"] = std::move(text);
    return reply;
}

// Without a "sheets" object, the workbook stays as calc_workbook_new built it. With one, the
// default sheets are cleared first, so an empty object gives text with no sheets.
Result<OJson, std::string> office_cmd_calc_export_dsl(const OJson& payload) {
    const std::string title = payload_text(payload, "judul").value_or("BukuKerja_Tarvo");
    office::CalcDslWorkbook workbook = office::calc_workbook_new(title);
    if (const OJson* sheets = payload_object(payload, "sheets")) {
        workbook.sheets.clear();
        for (const OJson& grid_sheet : *sheets) {
            // A sheet with no text "name" is called "Sheet"; duplicate names are not checked here.
            office::CalcDslSheet sheet = office::calc_sheet_new(payload_text(grid_sheet, "name").value_or("Sheet"));
            store_cell_map(sheet, grid_sheet);
            workbook.sheets.push_back(std::move(sheet));
        }
    }
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = title;
    reply["tarvo_dsl"] = office::workbook_to_calc_dsl(workbook);
    return reply;
}

// Each chart field falls back on its own. For example, a payload holding only "cells" draws a
// "batang" chart titled "Grafik TarvoCalc" with labels from A1:A5 and data from B1:B5.
Result<OJson, std::string> office_cmd_calc_generate_chart(const OJson& payload) {
    office::DslChart chart = office::calc_chart_default();
    chart.kind = payload_text(payload, "type").value_or("batang");
    chart.title = payload_text(payload, "title").value_or("Grafik TarvoCalc");
    chart.label_range = payload_text(payload, "label_range").value_or("A1:A5");
    chart.data_range = payload_text(payload, "data_range").value_or("B1:B5");
    office::CalcDslWorkbook workbook = office::calc_workbook_new("ChartTest");
    // front() needs calc_workbook_new to make at least one sheet; the cells go onto that first
    // sheet.
    store_cell_map(workbook.sheets.front(), payload);
    workbook.charts.push_back(chart);
    // The chart just pushed is the only one, hence index 0. Unlike in compile, a failed render
    // here ends the command with an error.
    auto svg = office::calc_render_chart_svg(workbook, 0);
    if (!svg.is_ok()) return Err("Gagal menghasilkan grafik SVG: " + std::move(svg).error());
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["type"] = chart.kind;
    reply["title"] = chart.title;
    reply["svg"] = std::move(svg).value();
    return reply;
}

}  // namespace tarvo::desktop
