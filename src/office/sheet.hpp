// The spreadsheet model: workbooks of named sheets, each a sparse map of
// cells by (row, column) with optional display formats; A1 references; the
// text of a value, plain or under a format (with the rupiah rendering that
// groups thousands with "." and separates decimals with ","); and CSV.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "base/result.hpp"

namespace tarvo::office {

// The content of one cell; the kinds in this order are also their numbers.
struct CellValue {
    enum class Kind : uint8_t { Text, Number, Bool, Formula, Empty };
    std::string text;  // Text, and the formula without its leading "=" for Formula
    double number = 0;
    Kind kind = Kind::Empty;
    bool boolean = false;

    bool operator==(const CellValue&) const = default;
};

CellValue cell_text(std::string text);
CellValue cell_number(double number);
CellValue cell_bool(bool value);
CellValue cell_formula(std::string formula);

// Only currency, percentage and decimals change a cell's text; the rest is
// carried for renderers.
struct CellFormat {
    std::optional<std::string> currency;
    bool percentage = false;
    std::optional<uint8_t> decimals;  // absent: 2
    bool bold = false;
    bool italic = false;
    std::optional<std::string> background_hex;
    std::optional<std::string> text_color_hex;
};

// (row, column), 1-based; row 0 exists (A0 parses) but no walk visits it.
using CellKey = std::pair<uint32_t, uint32_t>;

// A hash with a seed of its own per map, so that keys chosen by an outsider
// cannot be lined up on one bucket.
struct CellKeyHash {
    uint64_t seed;
    CellKeyHash();
    size_t operator()(const CellKey& key) const;
};

// A map of cells kept in one growing array (no allocation per cell), with a
// bucket index beside it; iteration follows insertion, and nothing is ever
// erased from it.
template <typename T>
using CellMap = tsl::ordered_map<CellKey, T, CellKeyHash, std::equal_to<CellKey>, std::allocator<std::pair<CellKey, T>>,
                                 std::vector<std::pair<CellKey, T>>>;

struct Worksheet {
    std::string name;
    CellMap<CellValue> cells;
    CellMap<CellFormat> formats;
    uint32_t max_row = 0;  // highest row ever given a value; never lowered
    uint32_t max_col = 0;
};

struct XlsxWorkbook {
    std::string title;
    std::string author;
    std::vector<Worksheet> sheets;
};

Worksheet worksheet_new(std::string name);
void worksheet_set_cell(Worksheet& sheet, uint32_t row, uint32_t col, CellValue value);
Result<Unit, std::string> worksheet_set_cell_a1(Worksheet& sheet, std::string_view reference, CellValue value);
void worksheet_set_format(Worksheet& sheet, uint32_t row, uint32_t col, CellFormat format);
// The stored value, or one shared Empty value for a missing cell.
const CellValue& worksheet_get_cell(const Worksheet& sheet, uint32_t row, uint32_t col);
Result<CellValue, std::string> worksheet_get_cell_a1(const Worksheet& sheet, std::string_view reference);
const CellFormat* worksheet_find_format(const Worksheet& sheet, uint32_t row, uint32_t col);

// "a1", " AA10 ", "A+5": leading ASCII letters, then an unsigned decimal row.
// Errors: "Format referensi sel salah: {text}", "Baris sel bukan angka: ..."
Result<CellKey, std::string> parse_cell_reference(std::string_view text);
// A = 1, Z = 26, AA = 27; "Karakter kolom tidak valid: {c}" for a non-letter.
Result<uint32_t, std::string> column_letters_to_number(std::string_view letters);
// The inverse: 1 gives A, 27 AA, 703 AAA (column at least 1).
std::string column_number_to_letters(uint32_t column);
// The reference of a cell, as C2 or AA10.
std::string cell_reference_text(uint32_t row, uint32_t col);

// The number grammar of the model: an optional sign, then digits with at
// most one "." and an optional exponent, or inf, infinity or nan in any case;
// no surrounding spaces.
std::optional<double> parse_number_text(std::string_view text);
// Plain decimals, exactly `decimals` digits after the point, rounded on the
// exact value with ties to even; NaN, inf, -inf.
std::string format_fixed(double x, unsigned decimals);

std::string cell_value_to_string(const CellValue& value);
std::string cell_value_format_display(const CellValue& value, const CellFormat& format);
// The rupiah body: 7654321.891 with 2 decimals gives 7.654.321,89.
std::string format_grouped_number(double x, unsigned decimals);
// A Number, or a Text that is number text as a whole.
std::optional<double> cell_value_as_number(const CellValue& value);

// One line per row 1..max_row, fields for columns 1..max_col; a text with a
// comma, a double quote or a line break is quoted, its quotes doubled.
std::string worksheet_to_csv(const Worksheet& sheet);
// Line k fills row k, field j column j; quoted fields (RFC 4180) may hold
// commas, doubled quotes and line breaks.  Unquoted fields are trimmed; each
// field is then a Number, a Bool (true/false in any case), a Formula (after a
// leading "=") or a Text.  Cells elsewhere keep their values.
void worksheet_import_csv(Worksheet& sheet, std::string_view text);

// Title as given, author "Tarvo Office Suite", one empty sheet "Sheet1".
XlsxWorkbook xlsx_workbook_new(std::string title);
Worksheet& xlsx_workbook_add_sheet(XlsxWorkbook& workbook, std::string name);

}  // namespace tarvo::office
