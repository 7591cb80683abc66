// The document and spreadsheet languages written back from their models:
// the canonical line layout, which texts are escaped and how.
#include <gtest/gtest.h>

#include "office/calc_dsl/calc_dsl_writer.hpp"
#include "office/dsl/doc_dsl_docx.hpp"
#include "office/dsl/doc_dsl_writer.hpp"

using namespace tarvo::office;

namespace {

// The title contains quotes so the tests can show that header values are written without escaping.
DocDslDocument empty_document() {
    DocDslDocument document;
    document.title = "Judul \"A\"";
    document.author = "Ani";
    document.institution = "Kampus";
    document.paper_size = "A4";
    return document;
}

// Header values are written raw, toc off becomes "salah", and an empty body leaves a blank line
// before the closing brace.
TEST(DocDslWriter, EmptyDocumentIsNineLines) {
    DocDslDocument document = empty_document();
    document.toc_enabled = false;
    EXPECT_EQ(document_to_doc_dsl(document),
              "// Tarvo-Lang Raverazad Document DSL\ndokumen {\n    judul: \"Judul \"A\"\",\n    penulis: \"Ani\",\n"
              "    institusi: \"Kampus\",\n    ukuran: \"A4\",\n    daftar_isi: salah,\n\n}\n");
}

TEST(DocDslWriter, ElementsInOrderFootnotesLast) {
    DocDslDocument document = empty_document();
    document.footnotes.push_back({"a", "kaki \"x\"", 1});
    document.elements.emplace_back(DocDslHeading{1, "Bab \"1\"", "h"});
    document.elements.emplace_back(DocDslHeading{2, "Dua", "h"});
    document.elements.emplace_back(DocDslHeading{0, "Nol", "h"});
    document.elements.emplace_back(DocDslHeading{4, "Empat", "h"});
    DocDslParagraph paragraph;
    paragraph.runs = {{.text = "a \""}, {.text = "tebal", .bold = true}, {.text = " c\\d"}};
    document.elements.emplace_back(paragraph);
    document.elements.emplace_back(DocDslCallout{"t", "x", "tip"});
    document.elements.emplace_back(DocDslDivider{});
    document.elements.emplace_back(DocDslBulletList{{"x"}});
    document.elements.emplace_back(DocDslNumberedList{{"y"}});
    document.elements.emplace_back(DocDslTable{std::nullopt, {}, {{"q\"", "a\nb"}, {}}});
    document.elements.emplace_back(DocDslTable{"Tabel \"1\"", {"K1", "K\\2"}, {}});
    document.elements.emplace_back(DocDslEquation{"\\frac{\"a\"}{b}", false});
    document.elements.emplace_back(DocDslPageBreak{});
    const std::string text = document_to_doc_dsl(document);
    // The body is cut after "benar,\n\n", because toc defaults to on here.
    const std::string body = text.substr(text.find("benar,\n\n") + 8);
    // Level 1 writes bab, level 2 subbab, and any other level subsubbab, with heading text
    // unescaped. Paragraph runs are joined, with bold dropped, quotes escaped and backslashes left
    // alone. The callout, divider and both lists are not written. Table cells and column names are
    // fully escaped (newline to \n, "\" to "\\"), but the caption is not. Equation quotes are
    // escaped, and footnotes come after all elements.
    EXPECT_EQ(body,
              "    bab(\"Bab \"1\"\")\n    subbab(\"Dua\")\n    subsubbab(\"Nol\")\n    subsubbab(\"Empat\")\n"
              "    paragraf(\"a \\\"tebal c\\d\")\n"
              "    tabel(\n        kolom: [],\n        baris: [\n            [\"q\\\"\", \"a\\nb\"],\n"
              "            [],\n        ]\n    )\n"
              "    tabel(\n        judul: \"Tabel \"1\"\",\n        kolom: [\"K1\", \"K\\\\2\"],\n        baris: [\n"
              "        ]\n    )\n"
              "    persamaan(\"\\frac{\\\"a\\\"}{b}\")\n    pemisah_halaman()\n    catatan_kaki(\"kaki \\\"x\\\"\")\n}\n");
}

TEST(DslWriters, ListItemEscapes) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\\b", "\"a\\\\b\""},
        {std::string("t\tr\rn\nz\0", 8), "\"t\\tr\\rn\\nz\\0\""},
        {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
        {"e\xcc\x81", "\"e\\u{301}\""},                // combining acute
        {"\xc2\xa0\xe2\x80\x8b", "\"\\u{a0}\\u{200b}\""},  // no-break space, zero-width space
        {"caf\xc3\xa9 'x' \xe6\x97\xa5", "\"caf\xc3\xa9 'x' \xe6\x97\xa5\""},
    };
    for (const auto& c : cases) {
        std::string out;
        dsl_append_escaped_quoted(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(CalcDslWriter, EmptyWorkbookIsSixLines) {
    CalcDslWorkbook workbook;
    workbook.title = "Buku \"1\"";
    workbook.author = "A\\B";
    // The workbook header is written raw, so quotes and backslashes are not escaped.
    EXPECT_EQ(workbook_to_calc_dsl(workbook),
              "// Tarvo-Lang Raverazad Spreadsheet DSL\nbuku_kerja {\n    judul: \"Buku \"1\"\",\n"
              "    penulis: \"A\\B\",\n\n}\n");
}

// A sheet with no cells writes an empty block whatever its max_row. Each written row is padded to
// max_col cells: "jauh" in AA ends up as the 27th value. Row 2 has no cells and is not written.
// Keys that are not valid references (A01, A0, B) are ignored. The sheet name and chart title are
// written raw, while cell text is escaped.
TEST(CalcDslWriter, RowsSheetsAndCharts) {
    CalcDslWorkbook workbook;
    workbook.title = "T";
    workbook.author = "P";
    CalcDslSheet empty = calc_sheet_new("Kosong");
    empty.max_row = 30;
    empty.max_col = 12;
    workbook.sheets.push_back(empty);

    CalcDslSheet sheet = calc_sheet_new("Data\n\"1\"");
    sheet.cells["A1"] = "10";
    sheet.cells["C3"] = "x\"y\nz";
    sheet.cells["B3"] = "";
    sheet.cells["AA1"] = "jauh";
    sheet.cells["A01"] = "nol depan";
    sheet.cells["A0"] = "baris nol";
    sheet.cells["B"] = "tanpa baris";
    sheet.max_row = 3;
    sheet.max_col = 27;
    workbook.sheets.push_back(sheet);

    DslChart chart = calc_chart_default();
    chart.kind = "bar";
    chart.title = "Judul \"G\"";
    chart.label_range = "A2:A5";
    chart.data_range = "B2:B5";
    workbook.charts.push_back(chart);

    std::string row1 = "        baris([\"10\"";
    for (int k = 2; k <= 26; ++k) row1 += ", \"\"";
    row1 += ", \"jauh\"])\n";
    std::string row3 = "        baris([\"\", \"\", \"x\\\"y\\nz\"";
    for (int k = 4; k <= 27; ++k) row3 += ", \"\"";
    row3 += "])\n";
    EXPECT_EQ(workbook_to_calc_dsl(workbook),
              "// Tarvo-Lang Raverazad Spreadsheet DSL\nbuku_kerja {\n    judul: \"T\",\n    penulis: \"P\",\n\n"
              "    lembar(\"Kosong\") {\n    }\n\n"
              "    lembar(\"Data\n\"1\"\") {\n" +
                  row1 + row3 +
                  "    }\n\n"
                  "    grafik(\n        jenis: \"bar\",\n        judul: \"Judul \"G\"\",\n"
                  "        rentang_label: \"A2:A5\",\n        rentang_data: \"B2:B5\"\n    )\n\n}\n");
}

TEST(CalcDslWriter, ParsedSheetWithOnlyA1) {
    // A sheet holding only A1 still writes a one-cell row.
    const CalcDslWorkbook workbook = calc_dsl_parse("lembar(\"S\") {\nsel(A1, 10)\n}\n");
    ASSERT_EQ(workbook.sheets.size(), 1U);
    const std::string text = workbook_to_calc_dsl(workbook);
    EXPECT_NE(text.find("    lembar(\"S\") {\n        baris([\"10\"])\n    }\n"), std::string::npos) << text;
}

TEST(DocDslToDocx, TocFirstFootnotesLastTablesAndLists) {
    // The table of contents comes first. A table without columns loses its caption and has no
    // header row. Columns become the first row of a headed table. Each list entry becomes its own
    // numbered item. Author and institution map to author and organisation. The code run is marked
    // monospace while its family stays Calibri. Footnotes come after all elements.
    DocDslDocument document = empty_document();
    document.footnotes.push_back({"a", "kaki", 1});
    document.elements.emplace_back(DocDslTable{"Dibuang", {}, {{"x", "y"}}});
    document.elements.emplace_back(DocDslTable{std::nullopt, {"K1", "K2"}, {{"1", "2"}}});
    document.elements.emplace_back(DocDslNumberedList{{"satu", "dua"}});
    DocDslParagraph paragraph;
    paragraph.runs = {{.text = "kode", .code = true}};
    paragraph.align = "center";
    document.elements.emplace_back(paragraph);
    const DocxDocument docx = doc_dsl_to_docx_document(document);
    EXPECT_EQ(docx.author, "Ani");
    EXPECT_EQ(docx.organization, "Kampus");
    ASSERT_EQ(docx.elements.size(), 7u);
    EXPECT_TRUE(std::holds_alternative<DocxTableOfContents>(docx.elements[0]));
    const auto& plain = std::get<DocxTable>(docx.elements[1]);
    EXPECT_FALSE(plain.has_header);
    EXPECT_EQ(plain.rows, (std::vector<std::vector<std::string>>{{"x", "y"}}));
    EXPECT_EQ(plain.alignments.size(), 1u);
    const auto& headed = std::get<DocxTable>(docx.elements[2]);
    EXPECT_TRUE(headed.has_header);
    EXPECT_EQ(headed.rows.size(), 2u);
    EXPECT_EQ(headed.alignments.size(), 2u);
    EXPECT_EQ(std::get<DocxNumberedItem>(docx.elements[4]).number, 2u);
    const auto& mapped = std::get<DocxParagraph>(docx.elements[5]);
    EXPECT_EQ(mapped.align, "center");
    EXPECT_TRUE(mapped.runs[0].style.is_monospace);
    EXPECT_EQ(mapped.runs[0].style.font_family, "Calibri");
    EXPECT_EQ(std::get<DocxFootnote>(docx.elements[6]).text, "kaki");
}

}  // namespace
