// The XLSX package writer.  Parts 1, 2, 6 and 7 are lines joined by LF with
// element lines indented by two spaces; the workbook, its relationships and
// the worksheets are one line each.  Only stored cells are visited, in row
// order, and rows without a cell are left out, so a sheet costs what it holds
// and not its max_row x max_col rectangle.
#include "office/xlsx.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "office/xml_text.hpp"
#include "office/zip.hpp"

namespace tarvo::office {

namespace {

// The SpreadsheetML namespace, shared by the workbook part and every worksheet part.
constexpr std::string_view kXlsxSpreadsheetNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Printable ASCII that stands for itself in both character data and
// attribute values.
bool xlsx_plain_byte(unsigned char b) { return b >= 0x20 && b < 0x80 && b != '&' && b != '<' && b != '>' && b != '"'; }

// Appends the text as XML character data (or, with `attribute`, as an
// attribute value in double quotes).  Characters XML 1.0 does not allow are
// dropped, and bytes that are not UTF-8 become U+FFFD, so that any text
// gives a well-formed part.  In cell texts only "&" and "<" need entities;
// ">" is escaped only where it would close "]]>".
void xlsx_append_escaped(std::string& out, std::string_view text, bool attribute) {
    for (size_t i = 0; i < text.size();) {
        // Plain characters go out a run at a time.
        size_t run = i;
        while (run < text.size() && xlsx_plain_byte(static_cast<unsigned char>(text[run]))) ++run;
        // A run of plain bytes is copied in one append, with no per-byte checks.
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) break;
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            const char c = static_cast<char>(b);
            ++i;
            // ASCII bytes that xml_char_allowed rejects, such as most control bytes, are dropped
            // without a trace.
            if (!xml_char_allowed(b)) continue;
            if (c == '&') out += "&amp;";
            else if (c == '<') out += "&lt;";
            else if (c == '>' && (attribute || (i >= 3 && text[i - 2] == ']' && text[i - 3] == ']'))) out += "&gt;";
            else if (c == '"' && attribute) out += "&quot;";
            else out += c;
            continue;
        }
        const Utf8Char ch = utf8_decode(text, i);
        // The test on length 1 tells an invalid byte, which becomes U+FFFD and advances one byte,
        // from a genuine U+FFFD in the input, which is three bytes long and copied as is.
        if (ch.code_point == kReplacementCharacter && ch.length == 1) utf8_append(out, kReplacementCharacter);
        else if (xml_char_allowed(ch.code_point)) out.append(text.substr(i, ch.length));
        i += ch.length;
    }
}

std::string xlsx_escaped(std::string_view text, bool attribute) {
    std::string out;
    xlsx_append_escaped(out, text, attribute);
    return out;
}

// The four XML white-space characters; a cell text that starts or ends with one of them is marked
// xml:space="preserve" below.
bool xlsx_is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string xlsx_content_types(size_t sheets) {
    std::string out(kXmlDeclaration);
    out += "\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "\n  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "\n  <Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "\n  <Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    // One override per sheet, numbered from 1, matching the sheetN.xml entries that
    // xlsx_write_package writes.
    for (size_t n = 1; n <= sheets; ++n)
        out += fmt::format("\n  <Override PartName=\"/xl/worksheets/sheet{}.xml\" "
                           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>",
                           n);
    out += "\n  <Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
           "\n  <Override PartName=\"/docProps/app.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
           "\n</Types>";
    return out;
}

std::string xlsx_package_rels() {
    return fmt::format(
        "{}\n<Relationships xmlns=\"{}\">"
        "\n  <Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/>"
        "\n  <Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
        "Target=\"docProps/core.xml\"/>"
        "\n  <Relationship Id=\"rId3\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
        "Target=\"docProps/app.xml\"/>"
        "\n</Relationships>",
        kXmlDeclaration, kPackageRelsNs);
}

std::string xlsx_workbook_part(const XlsxWorkbook& workbook) {
    std::string out = fmt::format(
        "{}<workbook xmlns=\"{}\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets>",
        kXmlDeclaration, kXlsxSpreadsheetNs);
    // Sheet n gets sheetId n and relationship rIdn, which xlsx_workbook_rels points at
    // worksheets/sheetn.xml; names are escaped as attribute values.
    for (size_t n = 1; n <= workbook.sheets.size(); ++n)
        out += fmt::format("<sheet name=\"{}\" sheetId=\"{}\" r:id=\"rId{}\"/>",
                           xlsx_escaped(workbook.sheets[n - 1].name, true), n, n);
    return out + "</sheets></workbook>";
}

std::string xlsx_workbook_rels(size_t sheets) {
    std::string out = fmt::format("{}<Relationships xmlns=\"{}\">", kXmlDeclaration, kPackageRelsNs);
    // The numbering must stay in step with xlsx_workbook_part, or a sheet's r:id would point at
    // the wrong part.
    for (size_t n = 1; n <= sheets; ++n)
        out += fmt::format("<Relationship Id=\"rId{}\" "
                           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                           "Target=\"worksheets/sheet{}.xml\"/>",
                           n, n);
    return out + "</Relationships>";
}

void xlsx_append_cell(std::string& out, std::string_view ref, const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::Text: {
            out += "<c r=\"";
            out += ref;
            // " a" and "a\n" get preserve; "a b" does not, since only the first and last
            // characters are checked.
            const bool preserve = !value.text.empty() &&
                                  (xlsx_is_xml_space(value.text.front()) || xlsx_is_xml_space(value.text.back()));
            out += preserve ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" : "\" t=\"inlineStr\"><is><t>";
            xlsx_append_escaped(out, value.text, false);
            out += "</t></is></c>";
            return;
        }
        case CellValue::Kind::Number: {
            out += "<c r=\"";
            out += ref;
            // NaN and the infinities have no numeric form, so they are written as error cells
            // holding #NUM!.
            if (!std::isfinite(value.number)) {
                out += "\" t=\"e\"><v>#NUM!</v></c>";
                return;
            }
            // Fixed notation with shortest round-trip digits needs up to 309 digits before the
            // point for the largest double, plus a sign, so 400 bytes hold any finite value.
            char digits[400];
            const auto end = std::to_chars(digits, digits + sizeof digits, value.number, std::chars_format::fixed).ptr;
            out += "\" t=\"n\"><v>";
            out.append(digits, end);
            out += "</v></c>";
            return;
        }
        case CellValue::Kind::Bool:
            out += "<c r=\"";
            out += ref;
            out += value.boolean ? "\" t=\"b\"><v>1</v></c>" : "\" t=\"b\"><v>0</v></c>";
            return;
        case CellValue::Kind::Formula:
            out += "<c r=\"";
            out += ref;
            // The formula is written as stored, without "=", and with no cached value.
            out += "\"><f>";
            xlsx_append_escaped(out, value.text, false);
            out += "</f></c>";
            return;
        case CellValue::Kind::Empty: return;
    }
}

// Appends the worksheet part: the cells in row order, each row with a cell
// opened once.  Cells imported or set in reading order are walked as stored;
// others are sorted first.
void xlsx_append_worksheet(std::string& out, const Worksheet& sheet) {
    // Empty values are skipped, and so are keys in row 0 or column 0, since
    // column_number_to_letters takes columns from 1.
    const auto written = [](const CellKey& key, const CellValue& value) {
        return key.first >= 1 && key.second >= 1 && value.kind != CellValue::Kind::Empty;
    };
    bool in_order = true;
    const CellKey* last = nullptr;
    for (const auto& [key, value] : sheet.cells) {
        if (!written(key, value)) continue;
        // Cells set as (1,1), (1,2), (2,1) pass straight through; a later (1,3) breaks the order,
        // and the cells are then sorted through pointers instead.
        if (last && !(*last < key)) {
            in_order = false;
            break;
        }
        last = &key;
    }
    std::vector<std::pair<CellKey, const CellValue*>> sorted;
    if (!in_order) {
        sorted.reserve(sheet.cells.size());
        for (const auto& [key, value] : sheet.cells)
            if (written(key, value)) sorted.emplace_back(key, &value);
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    out += kXmlDeclaration;
    out += fmt::format("<worksheet xmlns=\"{}\"><sheetData>", kXlsxSpreadsheetNs);
    // Column letters are computed once per column of a usual width.
    std::vector<std::string> letters;
    std::string ref;
    uint32_t row = 0;
    const auto emit = [&](const CellKey& key, const CellValue& value) {
        // Because keys ascend, each row element is opened once; row 0 serves as "no row open",
        // since every written row is at least 1.
        if (key.first != row) {
            if (row != 0) out += "</row>";
            row = key.first;
            out += fmt::format("<row r=\"{}\">", row);
        }
        // Columns up to 16384 are cached, with letters[k] holding column k+1 (letters[26] is
        // "AA"); wider columns are computed for every cell.
        if (key.second <= 16384) {
            while (letters.size() < key.second) letters.push_back(column_number_to_letters(letters.size() + 1));
            ref = letters[key.second - 1];
        } else {
            ref = column_number_to_letters(key.second);
        }
        char digits[16];
        // The row digits follow the letters: column 27, row 10 gives "AA10". Sixteen bytes hold
        // the ten digits of any uint32_t.
        ref.append(digits, std::to_chars(digits, digits + sizeof digits, key.first).ptr);
        xlsx_append_cell(out, ref, value);
    };
    if (in_order) {
        for (const auto& [key, value] : sheet.cells)
            if (written(key, value)) emit(key, value);
    } else {
        for (const auto& [key, value] : sorted) emit(key, *value);
    }
    // Closes the last row if any was opened; a sheet with nothing to write gets an empty
    // sheetData.
    if (row != 0) out += "</row>";
    out += "</sheetData></worksheet>";
}

std::string xlsx_core_part(const XlsxWorkbook& workbook) {
    // One stamp serves as both the created and the modified time.
    const std::string stamp = package_timestamp();
    return fmt::format(
        "{}\n<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "\n  <dc:title>{}</dc:title>"
        "\n  <dc:creator>{}</dc:creator>"
        "\n  <dcterms:created xsi:type=\"dcterms:W3CDTF\">{}</dcterms:created>"
        "\n  <dcterms:modified xsi:type=\"dcterms:W3CDTF\">{}</dcterms:modified>"
        "\n</cp:coreProperties>",
        kXmlDeclaration, xlsx_escaped(workbook.title, true), xlsx_escaped(workbook.author, true), stamp, stamp);
}

std::string xlsx_app_part() {
    return fmt::format(
        "{}\n<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "\n  <Application>{}</Application>"
        "\n</Properties>",
        kXmlDeclaration, kPackageApplication);
}

}  // namespace

std::string xlsx_write_package(const XlsxWorkbook& workbook) {
    ZipStreamWriter zip;
    const size_t sheets = workbook.sheets.size();
    size_t cells = 0;
    for (const Worksheet& sheet : workbook.sheets) cells += sheet.cells.size();
    // An estimate only: 8 KiB, plus 1 KiB per sheet and 64 bytes per stored cell, reserved to cut
    // down on regrowth.
    zip.reserve(8192 + 1024 * sheets + 64 * cells);
    const auto add = [&zip](std::string_view path, const std::string& text) {
        // Each entry is opened, filled through the string that begin_entry returns, and closed
        // before the next entry begins.
        zip.begin_entry(path) += text;
        zip.end_entry();
    };
    add("[Content_Types].xml", xlsx_content_types(sheets));
    add("_rels/.rels", xlsx_package_rels());
    add("xl/workbook.xml", xlsx_workbook_part(workbook));
    add("xl/_rels/workbook.xml.rels", xlsx_workbook_rels(sheets));
    for (size_t n = 1; n <= sheets; ++n) {
        // The worksheet XML is appended straight into the open entry, not built in a separate
        // string first.
        xlsx_append_worksheet(zip.begin_entry(fmt::format("xl/worksheets/sheet{}.xml", n)), workbook.sheets[n - 1]);
        zip.end_entry();
    }
    add("docProps/core.xml", xlsx_core_part(workbook));
    add("docProps/app.xml", xlsx_app_part());
    return zip.finish();
}

}  // namespace tarvo::office
