// The spreadsheet language: sheets, rows, cells, charts, the range reader,
// the chart drawings and the typed XLSX cells.
#include <gtest/gtest.h>

#include "office/calc_dsl/calc_chart.hpp"
#include "office/calc_dsl/calc_convert.hpp"

using namespace tarvo::office;

namespace {

// Returns the marker "<tidak ada>" when the key is absent, so a missing cell can be told apart
// from a cell holding "".
std::string cell(const CalcDslSheet& sheet, const std::string& key) {
    const auto found = sheet.cells.find(key);
    return found == sheet.cells.end() ? "<tidak ada>" : found->second;
}

TEST(CalcDsl, SheetsRowsAndCells) {
    // The second lembar() renames the first sheet, because that sheet has no cells yet.
    // "LEMBAR(x)" adds no sheet, and the capitalised "Judul" key leaves the default title in
    // place.
    const CalcDslWorkbook renamed = calc_dsl_parse("lembar('Penjualan') {\nlembar( 'Data' )\nLEMBAR(x)\nJudul: \"z\"");
    ASSERT_EQ(renamed.sheets.size(), 1U);
    EXPECT_EQ(renamed.sheets[0].name, "Data");  // still without cells, so renamed again
    EXPECT_EQ(renamed.title, "BukuKerja_Tarvo");

    // A sel() before any lembar() writes to the default sheet, with the key upper-cased to B3.
    // Because that sheet now has cells, lembar(" Dua ") opens a second sheet and keeps its spaces.
    // The header fills row 1 and each baris() takes the next row. A value ends at the first comma,
    // so C3 gets "=SUM(A1" and the earlier "c" is overwritten. sel(C2, '') stores nothing. After
    // sel(D9, x), the next baris() lands on row 10, and the malformed baris(x]y[) adds nothing.
    const CalcDslWorkbook book = calc_dsl_parse(
        "sel(b3, 42)\nlembar(\" Dua \")\nheader(['Bulan', 'Nilai'])\nbaris(['Jan', '100'])\nbaris(['a', '', 'c'])\n"
        "baris()\nbaris([])\nsel(A1)\nsel(C2, '')\nsel(C3, =SUM(A1, A2))\nsel(D9, x)\nbaris(['bawah'])\n"
        "baris(x]y[)\n");
    ASSERT_EQ(book.sheets.size(), 2U);
    EXPECT_EQ(cell(book.sheets[0], "B3"), "42");
    const CalcDslSheet& two = book.sheets[1];
    EXPECT_EQ(two.name, " Dua ");
    EXPECT_EQ(cell(two, "A2"), "Jan");
    EXPECT_EQ(cell(two, "B3"), "");
    EXPECT_EQ(cell(two, "C3"), "=SUM(A1");
    EXPECT_EQ(cell(two, "A4"), "");
    EXPECT_EQ(cell(two, "C2"), "<tidak ada>");
    EXPECT_EQ(cell(two, "A10"), "bawah");
    EXPECT_EQ(two.max_row, 10U);
    EXPECT_EQ(two.max_col, 4U);
    // Header cells get a bold format with a light background.
    ASSERT_TRUE(two.formats.contains("B1"));
    EXPECT_EQ(two.formats.at("B1").background_hex, "#f1f5f9");
    EXPECT_TRUE(two.formats.at("B1").bold);
}

TEST(CalcDsl, ChartBlocks) {
    // The first grafik keeps its kind but, written on one line, keeps the default title. In the
    // second, a key is read even on a "//" line, the label range keeps its default A2:A5, and the
    // baris() inside the block is swallowed without creating cells. The unclosed third block still
    // yields a chart with the default five-colour palette.
    const CalcDslWorkbook book = calc_dsl_parse(
        "grafik(jenis: \"pie\", judul: \"x\")\n)\ngrafik(\n  // judul: \"Dari komentar\"\n  data_range: \"C1:C2\"\n"
        "  baris(['tertelan'])\n)\ngrafik(\n  jenis: \"garis\"\n");
    ASSERT_EQ(book.charts.size(), 3U);
    EXPECT_EQ(book.charts[0].kind, "pie");
    EXPECT_EQ(book.charts[0].title, "Visualisasi Data");
    EXPECT_EQ(book.charts[1].title, "Dari komentar");
    EXPECT_EQ(book.charts[1].data_range, "C1:C2");
    EXPECT_EQ(book.charts[1].label_range, "A2:A5");
    EXPECT_TRUE(book.sheets[0].cells.empty());
    EXPECT_EQ(book.charts[2].kind, "garis");
    EXPECT_EQ(book.charts[2].color_palette.size(), 5U);
}

// The written form reads back through buku_kerja, lembar blocks and grafik keys. Rows start at row
// 2, "1,5" splits into two cells and pushes the next value one column right, backslashes stay as
// written, and baris() alone sets no header formats.
TEST(CalcDsl, CanonicalTextReadBack) {
    const CalcDslWorkbook book = calc_dsl_parse(
        "// Tarvo-Lang Raverazad Spreadsheet DSL\n"
        "buku_kerja {\n"
        "    judul: \"Laporan\",\n"
        "    penulis: \"Tim\",\n"
        "\n"
        "    lembar(\"Data\") {\n"
        "        baris([\"Bulan\", \"Nilai\", \"\"])\n"
        "        baris([\"Jan\", \"1,5\", \"a\\\\b\"])\n"
        "        baris([\"\", \"\", \"c\"])\n"
        "    }\n"
        "\n"
        "    lembar(\"Kedua\") {\n"
        "        baris([\"x\"])\n"
        "    }\n"
        "\n"
        "    grafik(\n"
        "        jenis: \"pie\",\n"
        "        judul: \"Porsi\",\n"
        "        rentang_label: \"A2:A3\",\n"
        "        rentang_data: \"B2:B3\"\n"
        "    )\n"
        "\n"
        "}\n");
    EXPECT_EQ(book.title, "Laporan");
    EXPECT_EQ(book.author, "Tim");
    ASSERT_EQ(book.sheets.size(), 2U);
    const CalcDslSheet& data = book.sheets[0];
    EXPECT_EQ(data.name, "Data");
    EXPECT_EQ(cell(data, "A2"), "Bulan");  // the header row comes back one row down
    EXPECT_EQ(cell(data, "C2"), "");
    EXPECT_EQ(cell(data, "B3"), "1");  // a value with a comma is split
    EXPECT_EQ(cell(data, "C3"), "5");
    EXPECT_EQ(cell(data, "D3"), "a\\\\b");
    EXPECT_EQ(cell(data, "C4"), "c");
    EXPECT_TRUE(data.formats.empty());
    EXPECT_EQ(cell(book.sheets[1], "A2"), "x");
    ASSERT_EQ(book.charts.size(), 1U);
    EXPECT_EQ(book.charts[0].kind, "pie");
    EXPECT_EQ(book.charts[0].title, "Porsi");
    EXPECT_EQ(book.charts[0].label_range, "A2:A3");
    EXPECT_EQ(book.charts[0].data_range, "B2:B3");
}

// Lower-case references are accepted. The reversed range B2:A1 is normalised and read row by row
// (A1, B1, A2, B2 → "1", "", "", "4"). A range without a colon, with non-cell ends or with three
// parts yields nothing. 100000 cells are returned, but A1:B50001 (2 × 50001 = 100002 cells) is
// refused as empty.
TEST(CalcChart, RangesAndFailures) {
    CalcDslSheet sheet = calc_sheet_new("s");
    calc_sheet_set_cell_a1(sheet, "a1", "1");
    calc_sheet_set_cell_a1(sheet, "B2", "4");
    EXPECT_EQ(calc_sheet_range_values(sheet, "B2:A1"), (std::vector<std::string>{"1", "", "", "4"}));
    EXPECT_TRUE(calc_sheet_range_values(sheet, "A2").empty());
    EXPECT_TRUE(calc_sheet_range_values(sheet, "X:Y").empty());
    EXPECT_TRUE(calc_sheet_range_values(sheet, "A1:B2:C3").empty());
    EXPECT_EQ(calc_sheet_range_values(sheet, "A1:A100000").size(), 100000U);
    EXPECT_TRUE(calc_sheet_range_values(sheet, "A1:B50001").empty());

    // Chart lookup fails with a message for an index past the last chart, and also when the
    // workbook has no sheets to read data from.
    CalcDslWorkbook book = calc_workbook_new("t");
    book.charts.push_back(calc_chart_default());
    EXPECT_EQ(calc_render_chart_svg(book, 1).error(), "Grafik indeks 1 tidak ditemukan");
    book.sheets.clear();
    EXPECT_EQ(calc_render_chart_svg(book, 0).error(), "Buku kerja tidak memiliki lembar data");
}

TEST(CalcChart, Drawings) {
    CalcDslWorkbook book = calc_workbook_new("t");
    DslChart chart = calc_chart_default();
    chart.label_range = "A2:A5";
    chart.data_range = "B2:B5";
    book.charts.push_back(chart);
    // An empty sheet: four bars of the least height.
    const std::string empty = calc_render_chart_svg(book, 0).value();
    EXPECT_NE(empty.find("<rect x=\"111.2\" y=\"298.0\" width=\"50.0\" height=\"2.0\" fill=\"#185abd\" rx=\"3\" />"),
              std::string::npos)
        << empty;

    calc_sheet_set_cell_a1(book.sheets[0], "B2", "0.2");
    calc_sheet_set_cell_a1(book.sheets[0], "B3", "0.3");
    book.charts[0].kind = "pie";
    book.charts[0].data_range = "B2:B3";
    const std::string pie = calc_render_chart_svg(book, 0).value();
    // Less than a whole: the slices end half way round, at the left.
    EXPECT_NE(pie.find("A 110,110 0 0,1 210,190 Z"), std::string::npos) << pie;

    // The kind is matched exactly, so "Garis" is not taken as a line chart and falls back to bars.
    book.charts[0].kind = "Garis";
    EXPECT_NE(calc_render_chart_svg(book, 0).value().find("<rect "), std::string::npos);
    book.charts[0].kind = "line";
    // The two values 0.2 and 0.3 become the two polyline points, from x 70 to x 600 with y 250 and
    // 225.
    const std::string line = calc_render_chart_svg(book, 0).value();
    EXPECT_NE(line.find("<polyline points=\"70.0,250.0 600.0,225.0\" fill=\"none\""), std::string::npos) << line;
    EXPECT_NE(line.find(">1</text>"), std::string::npos);  // the axis at J = 1: 1, 0.75 ... as whole numbers
}

TEST(CalcConvert, TypedCellsAndLimits) {
    // Cells get types: "=..." becomes a formula without the "=", BENAR and Salah become booleans
    // whatever their case, "1,000" stops at the comma and becomes 1, a bare "=" is an empty
    // formula, and the quoted " 42 " is trimmed to the number 42. XYZ is not a cell reference, so
    // it is skipped in XLSX, while the JSON grid keeps it as text.
    CalcDslWorkbook book = calc_dsl_parse("header(['h'])\nsel(A2, =SUM(A1:A3))\nsel(A3, BENAR)\nsel(A4, Salah)\n"
                                          "sel(A5, 1,000)\nsel(A6, =)\nsel(XYZ, 1)\nsel(C45, ' 42 ')\n");
    calc_sheet_set_cell_a1(book.sheets[0], "A7", "");
    const XlsxWorkbook xlsx = calc_workbook_to_xlsx(book);
    EXPECT_EQ(xlsx.author, "Tarvo Office Suite");
    const Worksheet& sheet = xlsx.sheets.at(0);
    EXPECT_EQ(sheet.name, "Ringkasan Keuangan");
    EXPECT_EQ(worksheet_get_cell(sheet, 2, 1), cell_formula("SUM(A1:A3)"));
    EXPECT_EQ(worksheet_get_cell(sheet, 3, 1), cell_bool(true));
    EXPECT_EQ(worksheet_get_cell(sheet, 4, 1), cell_bool(false));
    EXPECT_EQ(worksheet_get_cell(sheet, 5, 1), cell_number(1));  // the comma splits the value
    EXPECT_EQ(worksheet_get_cell(sheet, 6, 1), cell_formula(""));
    EXPECT_EQ(worksheet_get_cell(sheet, 7, 1), cell_text(""));
    EXPECT_EQ(worksheet_get_cell(sheet, 45, 3), cell_number(42));
    // A1 to A7 plus C45 make eight cells.
    EXPECT_EQ(sheet.cells.size(), 8U);  // XYZ left out
    ASSERT_NE(worksheet_find_format(sheet, 1, 1), nullptr);

    // maxRow 45 comes from C45.
    const auto grid = calc_workbook_to_json_value(book);
    EXPECT_EQ(grid["sheets"]["Sheet1"]["maxRow"], 45);
    EXPECT_EQ(grid["sheets"]["Sheet1"]["cells"]["XYZ"], "1");
}

}  // namespace
