// The XLSX package: its parts in order, the fixed templates, cells of every
// kind, escaping, and what may differ between two packages of one workbook.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cmath>
#include <limits>

#include "office/xlsx.hpp"
#include "office/zip.hpp"

using namespace tarvo::office;

namespace {

// Every XML part starts with this declaration.
const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
// With kSheetEnd, this is the fixed frame of a worksheet part; rows_of expects it and cuts it
// away.
const std::string kSheetStart =
    kDecl + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
const std::string kSheetEnd = "</sheetData></worksheet>";

// If the written package cannot be read back, the failure is recorded and an empty list is
// returned, so later lookups see a missing part instead of crashing.
std::vector<ZipEntry> parts_of(const XlsxWorkbook& book) {
    auto entries = zip_list_entries(xlsx_write_package(book));
    EXPECT_TRUE(entries.is_ok());
    return entries.is_ok() ? entries.value() : std::vector<ZipEntry>{};
}

// Missing parts read as "(tidak ada)", so a comparison against the expected XML fails with
// readable text.
std::string part(const std::vector<ZipEntry>& parts, const char* path) {
    return std::string(zip_find_entry(parts, path).value_or("(tidak ada)"));
}

// The rows of the first worksheet, between sheetData's tags.
std::string rows_of(const Worksheet& sheet) {
    // The sheet replaces the fresh workbook's only sheet, so its XML is always the part named
    // sheet1.xml.
    XlsxWorkbook book = xlsx_workbook_new("T");
    book.sheets[0] = sheet;
    const std::string xml = part(parts_of(book), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(xml.substr(0, kSheetStart.size()), kSheetStart);
    EXPECT_TRUE(xml.ends_with(kSheetEnd));
    // What lies between the opening <sheetData> and the closing tag: only the rows.
    return xml.substr(kSheetStart.size(), xml.size() - kSheetStart.size() - kSheetEnd.size());
}

}  // namespace

TEST(Xlsx, NewWorkbookTemplates) {
    // A new workbook yields seven parts in this fixed order, and each template below is compared
    // byte for byte.
    const auto parts = parts_of(xlsx_workbook_new("Laporan"));
    std::vector<std::string> paths;
    for (const auto& e : parts) paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                               "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                               "docProps/core.xml", "docProps/app.xml"}));
    EXPECT_EQ(part(parts, "[Content_Types].xml"),
              kDecl +
                  "\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "\n  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "\n  <Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "\n  <Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                  "\n  <Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                  "\n  <Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                  "\n  <Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
                  "\n</Types>");
    EXPECT_EQ(part(parts, "_rels/.rels"),
              kDecl +
                  "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "\n  <Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                  "\n  <Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
                  "\n  <Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
                  "\n</Relationships>");
    EXPECT_EQ(part(parts, "xl/workbook.xml"),
              kDecl +
                  "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                  "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    EXPECT_EQ(part(parts, "xl/_rels/workbook.xml.rels"),
              kDecl +
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                  "Target=\"worksheets/sheet1.xml\"/></Relationships>");
    EXPECT_EQ(part(parts, "xl/worksheets/sheet1.xml"), kSheetStart + kSheetEnd);
    // The creation stamp changes on each write, so core.xml is matched by pattern instead. The
    // stamp is UTC with "+00:00" and an optional fraction of 3, 6 or 9 digits, while modified is
    // captured freely.
    const RE2 core(
        "<\\?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"\\?>"
        "\n<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "\n  <dc:title>Laporan</dc:title>"
        "\n  <dc:creator>Tarvo Office Suite</dc:creator>"
        "\n  <dcterms:created xsi:type=\"dcterms:W3CDTF\">(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{3}|\\.\\d{6}|\\.\\d{9})?\\+00:00)</dcterms:created>"
        "\n  <dcterms:modified xsi:type=\"dcterms:W3CDTF\">([^<]*)</dcterms:modified>"
        "\n</cp:coreProperties>");
    std::string created, fraction, modified;
    const std::string core_text = part(parts, "docProps/core.xml");
    ASSERT_TRUE(RE2::FullMatch(core_text, core, &created, &fraction, &modified)) << core_text;
    // Both stamps come from one moment, so modified must equal created exactly.
    EXPECT_EQ(created, modified);
    EXPECT_EQ(part(parts, "docProps/app.xml"),
              kDecl +
                  "\n<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
                  "\n  <Application>VivazErarev Enterprise Suite</Application>"
                  "\n</Properties>");
}

TEST(Xlsx, Cells) {
    Worksheet sheet = worksheet_new("S");
    worksheet_set_cell(sheet, 2, 3, cell_number(1.5));
    // Row 2, column 3 is written "C2", numbers carry t="n", and rows without cells are left out.
    EXPECT_EQ(rows_of(sheet), R"(<row r="2"><c r="C2" t="n"><v>1.5</v></c></row>)");

    Worksheet all = worksheet_new("S");
    // Text gets escaped "&" and "<", while ">" is escaped only after "]]" (so "<tim>" keeps its
    // ">"). The formula that follows has no t attribute and is escaped the same way.
    worksheet_set_cell(all, 1, 1, cell_text("R&D <tim> ]]> x"));
    worksheet_set_cell(all, 1, 2, cell_formula("A1<B1&C1"));
    worksheet_set_cell(all, 1, 3, cell_bool(true));
    worksheet_set_cell(all, 1, 4, cell_bool(false));
    // Leading spaces make the text element carry xml:space="preserve" so readers keep them.
    worksheet_set_cell(all, 1, 5, cell_text("  spasi"));
    // Control characters other than tab disappear, and the trailing non-XML sequences leave a
    // single U+FFFD in the output.
    worksheet_set_cell(all, 1, 6, cell_text(std::string("a\x01\x1f\tb\xef\xbf\xbe") + "\xff"));
    // An empty CellValue writes no cell, so row 2 does not appear at all.
    worksheet_set_cell(all, 2, 1, CellValue{});
    // Column 27 is "AA" and 28 is "AB". NaN and negative infinity both become error cells holding
    // "#NUM!".
    worksheet_set_cell(all, 10, 27, cell_number(std::nan("")));
    worksheet_set_cell(all, 10, 28, cell_number(-std::numeric_limits<double>::infinity()));
    // Row 0 is dropped rather than written.
    worksheet_set_cell(all, 0, 1, cell_number(9));
    EXPECT_EQ(rows_of(all),
              "<row r=\"1\">"
              "<c r=\"A1\" t=\"inlineStr\"><is><t>R&amp;D &lt;tim> ]]&gt; x</t></is></c>"
              "<c r=\"B1\"><f>A1&lt;B1&amp;C1</f></c>"
              "<c r=\"C1\" t=\"b\"><v>1</v></c>"
              "<c r=\"D1\" t=\"b\"><v>0</v></c>"
              "<c r=\"E1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">  spasi</t></is></c>"
              "<c r=\"F1\" t=\"inlineStr\"><is><t>a\tb\xef\xbf\xbd</t></is></c>"
              "</row><row r=\"10\">"
              "<c r=\"AA10\" t=\"e\"><v>#NUM!</v></c>"
              "<c r=\"AB10\" t=\"e\"><v>#NUM!</v></c>"
              "</row>");
}

TEST(Xlsx, ShortestNumbers) {
    // Numbers are written in the shortest form that reads back to the same double, never with an
    // exponent: 1e21 is spelled out in full and 1e-7 as 0.0000001.
    const struct {
        double value;
        const char* written;
    } cases[] = {{1.5, "1.5"}, {3, "3"}, {0.1, "0.1"}, {-2.25, "-2.25"}, {1e21, "1000000000000000000000"},
                 {1e-7, "0.0000001"}, {0.1 + 0.2, "0.30000000000000004"}};
    for (const auto& c : cases) {
        Worksheet sheet = worksheet_new("S");
        worksheet_set_cell(sheet, 1, 1, cell_number(c.value));
        EXPECT_EQ(rows_of(sheet), std::string("<row r=\"1\"><c r=\"A1\" t=\"n\"><v>") + c.written + "</v></c></row>");
    }
}

TEST(Xlsx, FarCellsCostWhatTheyHold) {
    Worksheet sheet = worksheet_new("S");
    // Row 4000000000 and column 16384 ("XFD") produce one row and one cell, not the empty rows
    // before them.
    worksheet_set_cell(sheet, 4000000000u, 16384, cell_number(1));
    EXPECT_EQ(rows_of(sheet), R"(<row r="4000000000"><c r="XFD4000000000" t="n"><v>1</v></c></row>)");
}

TEST(Xlsx, SheetsNamesAndStamps) {
    // The title, author and sheet name hold "&", "<", ">" and quotes, to check escaping in
    // core.xml and in workbook.xml's attributes.
    XlsxWorkbook book = xlsx_workbook_new("Nilai & <Ujian> \"A\"");
    book.author = "R&D";
    book.sheets[0].name = "Q&A <\"1\">";
    xlsx_workbook_add_sheet(book, "Dua");
    const auto parts = parts_of(book);
    // The seven parts plus sheet2.xml, which comes straight after sheet1.xml at index 5.
    ASSERT_EQ(parts.size(), 8u);
    EXPECT_EQ(parts[4].path, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(parts[5].path, "xl/worksheets/sheet2.xml");
    const std::string types = part(parts, "[Content_Types].xml");
    EXPECT_NE(types.find("/xl/worksheets/sheet2.xml"), std::string::npos);
    // Inside attributes, ">" and quotes are escaped as well. Sheets get sheetId and rId numbers 1,
    // 2, ... in list order.
    EXPECT_EQ(part(parts, "xl/workbook.xml"),
              kDecl +
                  "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                  "<sheet name=\"Q&amp;A &lt;&quot;1&quot;&gt;\" sheetId=\"1\" r:id=\"rId1\"/>"
                  "<sheet name=\"Dua\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>");
    const std::string rels = part(parts, "xl/_rels/workbook.xml.rels");
    EXPECT_NE(rels.find("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "worksheet\" Target=\"worksheets/sheet2.xml\"/>"),
              std::string::npos);
    const std::string core = part(parts, "docProps/core.xml");
    EXPECT_NE(core.find("<dc:title>Nilai &amp; &lt;Ujian&gt; &quot;A&quot;</dc:title>"), std::string::npos);
    EXPECT_NE(core.find("<dc:creator>R&amp;D</dc:creator>"), std::string::npos);

    // Two packages of one workbook differ at most in the core properties.
    const auto again = parts_of(book);
    ASSERT_EQ(again.size(), parts.size());
    // Only core.xml may change between two writes, because of its stamps; every other part must be
    // byte-identical.
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(parts[i].path == "docProps/core.xml" || again[i].bytes == parts[i].bytes) << parts[i].path;

    // A workbook with an empty sheet list gives six parts: no worksheet part, and no worksheet
    // override in the content types.
    const auto none = parts_of(XlsxWorkbook{"Kosong", "A", {}});
    ASSERT_EQ(none.size(), 6u);
    EXPECT_EQ(part(none, "[Content_Types].xml").find("worksheet+xml"), std::string::npos);
}
