// The spreadsheet model, its texts and CSV.  Every walk over a sheet goes
// through rows 1..max_row and columns 1..max_col, so the iteration order of
// the hash maps never shows in any output.
#include "office/sheet.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "base/utf8.hpp"
#include "office/office_text.hpp"
#include "office/page_prefault.hpp"

namespace tarvo::office {

namespace {

// Adds an odd constant, then applies xor-shift and multiply rounds. Inputs that differ in one bit,
// such as consecutive counter values or row numbers, come out spread over all 64 bits.
uint64_t sheet_mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// One draw from the system per process; each map then takes the next value
// of a counter through the mixer.
uint64_t sheet_next_seed() {
    // The static is initialised once per process. Two device draws fill the high and low halves.
    // The atomic counter only has to give distinct values, so relaxed ordering is enough.
    static const uint64_t base = (static_cast<uint64_t>(std::random_device{}()) << 32) | std::random_device{}();
    static std::atomic<uint64_t> counter{0};
    return sheet_mix(base + counter.fetch_add(1, std::memory_order_relaxed));
}

char sheet_ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sheet_ascii_iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return sheet_ascii_lower(x) == sheet_ascii_lower(y); });
}

bool sheet_is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

CellValue cell_text(std::string text) { return CellValue{std::move(text), 0, CellValue::Kind::Text, false}; }
CellValue cell_number(double number) { return CellValue{{}, number, CellValue::Kind::Number, false}; }
CellValue cell_bool(bool value) { return CellValue{{}, 0, CellValue::Kind::Bool, value}; }
CellValue cell_formula(std::string formula) { return CellValue{std::move(formula), 0, CellValue::Kind::Formula, false}; }

// Each hash object takes its own seed, so two maps place the same keys differently.
CellKeyHash::CellKeyHash() : seed(sheet_next_seed()) {}

// The row is mixed with the seed and the column added, so the cells of one
// row sit in neighbouring buckets (a row filled left to right touches one
// stretch of the table) while no outsider can predict where a row lands.
size_t CellKeyHash::operator()(const CellKey& key) const {
    return static_cast<size_t>(sheet_mix(key.first ^ seed) + key.second);
}

Worksheet worksheet_new(std::string name) {
    Worksheet sheet;
    sheet.name = std::move(name);
    return sheet;
}

// The extents only grow. Overwriting or emptying a cell never shrinks max_row or max_col, so CSV
// export still spans them.
void worksheet_set_cell(Worksheet& sheet, uint32_t row, uint32_t col, CellValue value) {
    sheet.max_row = std::max(sheet.max_row, row);
    sheet.max_col = std::max(sheet.max_col, col);
    sheet.cells.insert_or_assign(CellKey{row, col}, std::move(value));
}

Result<Unit, std::string> worksheet_set_cell_a1(Worksheet& sheet, std::string_view reference, CellValue value) {
    const CellKey key = TRY(parse_cell_reference(reference));
    worksheet_set_cell(sheet, key.first, key.second, std::move(value));
    return Unit{};
}

// Unlike worksheet_set_cell, this does not widen the extents. A format on a cell outside them is
// never reached by the CSV walk.
void worksheet_set_format(Worksheet& sheet, uint32_t row, uint32_t col, CellFormat format) {
    sheet.formats.insert_or_assign(CellKey{row, col}, std::move(format));
}

const CellValue& worksheet_get_cell(const Worksheet& sheet, uint32_t row, uint32_t col) {
    // A missing cell yields a reference to one shared, default-constructed value. The reference
    // stays valid after the call, and callers must not rely on it being the stored cell.
    static const CellValue empty;
    const auto found = sheet.cells.find(CellKey{row, col});
    return found == sheet.cells.end() ? empty : found->second;
}

Result<CellValue, std::string> worksheet_get_cell_a1(const Worksheet& sheet, std::string_view reference) {
    const CellKey key = TRY(parse_cell_reference(reference));
    return worksheet_get_cell(sheet, key.first, key.second);
}

const CellFormat* worksheet_find_format(const Worksheet& sheet, uint32_t row, uint32_t col) {
    const auto found = sheet.formats.find(CellKey{row, col});
    return found == sheet.formats.end() ? nullptr : &found->second;
}

// Reads the letters as base 26 with digits 1..26, case folded. For example, "AB" gives 1*26+2 =
// 28.
Result<uint32_t, std::string> column_letters_to_number(std::string_view letters) {
    uint64_t n = 0;
    for (size_t i = 0; i < letters.size();) {
        // The decoded length lets a multi-byte character be rejected and quoted whole in the
        // failure.
        const size_t len = utf8_decode(letters, i).length;
        char c = letters[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (len != 1 || c < 'A' || c > 'Z')
            return Err("Karakter kolom tidak valid: " + std::string(letters.substr(i, len)));
        n = n * 26 + static_cast<uint64_t>(c - 'A' + 1);
        // Past MWLQKWU the number no longer fits a column.
        if (n > std::numeric_limits<uint32_t>::max())
            return Err("Format referensi sel salah: " + std::string(letters));
        i += len;
    }
    return static_cast<uint32_t>(n);
}

// Inverse of column_letters_to_number. Subtracting 1 before each division turns the 1..26 digits
// into 0..25. For example, 28: v=27 gives 'B' and n=1; then v=0 gives 'A', so the result is "AB".
std::string column_number_to_letters(uint32_t column) {
    std::string letters;
    uint32_t n = column;
    while (true) {
        const uint32_t v = n - 1;
        letters.insert(letters.begin(), static_cast<char>('A' + v % 26));
        n = v / 26;
        if (v <= 25) break;
    }
    return letters;
}

std::string cell_reference_text(uint32_t row, uint32_t col) { return column_number_to_letters(col) + std::to_string(row); }

// Surrounding white space is trimmed. Letters must lead and something must follow them; the rest
// is a row number with an optional '+'. The key is (row, column), so " b12 " gives {12, 2}.
Result<CellKey, std::string> parse_cell_reference(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    size_t split = 0;
    while (split < trimmed.size() && sheet_is_ascii_letter(trimmed[split])) ++split;
    // Both checks together guarantee digits is non-empty before front() is read below.
    if (split == 0 || split == trimmed.size()) return Err("Format referensi sel salah: " + std::string(text));
    const uint32_t col = TRY(column_letters_to_number(trimmed.substr(0, split)));
    std::string_view digits = trimmed.substr(split);
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return Err(std::string("Baris sel bukan angka: invalid digit found in string"));
    uint64_t row = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return Err(std::string("Baris sel bukan angka: invalid digit found in string"));
        row = row * 10 + static_cast<uint64_t>(c - '0');
        // The check runs after every digit, so the running value stays far below uint64 overflow.
        if (row > std::numeric_limits<uint32_t>::max())
            return Err(std::string("Baris sel bukan angka: number too large to fit in target type"));
    }
    return CellKey{static_cast<uint32_t>(row), col};
}

// The whole text must be a number. Allowed forms: an optional sign; inf, infinity or nan in any
// case; digits with at most one point, needing at least one digit, so ".5" and "5." pass; an
// optional exponent that must have digits. Leading or trailing spaces are rejected, so callers
// trim first.
std::optional<double> parse_number_text(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::string_view body = text.substr(i);
    const bool negative = !text.empty() && text[0] == '-';
    if (sheet_ascii_iequals(body, "inf") || sheet_ascii_iequals(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // A leading '-' is not applied to NaN.
    if (sheet_ascii_iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') ++digits;
        else if (text[i] == '.' && !point) point = true;
        else break;
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponent_digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent_digits;
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // from_chars rounds to nearest and reads the grammar checked above, all
    // but a leading "+"; out of range it leaves the value alone, where strtod
    // gives the infinity or the zero the text stands for.
    const std::string_view digits_part = text.front() == '+' ? text.substr(1) : text;
    double value = 0;
    if (std::from_chars(digits_part.data(), digits_part.data() + digits_part.size(), value).ec == std::errc())
        return value;
    return std::strtod(std::string(digits_part).c_str(), nullptr);
}

std::string format_fixed(double x, unsigned decimals) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    // -0.0 compares equal to 0, so this stores +0.0.
    if (x == 0) x = 0;  // no "-0"
    // The first call only measures. The second writes needed characters plus the terminator into
    // the string's buffer, which has room for that trailing null.
    const int needed = std::snprintf(nullptr, 0, "%.*f", static_cast<int>(decimals), x);
    std::string out(static_cast<size_t>(needed), '\0');
    std::snprintf(out.data(), out.size() + 1, "%.*f", static_cast<int>(decimals), x);
    return out;
}

std::string cell_value_to_string(const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::Text: return value.text;
        case CellValue::Kind::Number:
            // Whole numbers get no decimals, so 3.0 gives "3". Any fraction gives two places, so
            // 2.5 gives "2.50". Infinities and NaN print as words through format_fixed.
            return format_fixed(value.number, value.number - std::trunc(value.number) == 0 ? 0 : 2);
        case CellValue::Kind::Bool: return value.boolean ? "true" : "false";
        // The '=' is restored, so exported formulas are classified as formulas again on CSV
        // import.
        case CellValue::Kind::Formula: return "=" + value.text;
        case CellValue::Kind::Empty: break;
    }
    return {};
}

// Uses '.' for thousands and ',' for decimals. For example, 1234567.5 with 2 decimals gives
// "1.234.567,50". The magnitude is formatted and the sign comes from x; NaN shows as 0 with zero
// decimals.
std::string format_grouped_number(double x, unsigned decimals) {
    const double m = std::fabs(x);
    std::string integer = "0";
    std::string fraction(decimals, '0');
    if (std::isinf(m)) {
        // An infinity shows as the saturated maximum, the same as any integer part too large for
        // uint64.
        integer = std::to_string(std::numeric_limits<uint64_t>::max());
    } else if (!std::isnan(m)) {
        const std::string fixed = format_fixed(m, decimals);
        const size_t point = fixed.find('.');
        integer = fixed.substr(0, point);
        if (point != std::string::npos) fraction = fixed.substr(point + 1);
        // The integer part is shown as an unsigned 64-bit number, saturated.
        const std::string max = std::to_string(std::numeric_limits<uint64_t>::max());
        // For digit strings without leading zeros, a longer string is the larger number, and equal
        // lengths compare correctly as text.
        if (integer.size() > max.size() || (integer.size() == max.size() && integer > max)) integer = max;
    }
    std::string out;
    if (x < 0) out += '-';
    for (size_t i = 0; i < integer.size(); ++i) {
        out += integer[i];
        const size_t right = integer.size() - i - 1;
        if (right > 0 && right % 3 == 0) out += '.';
    }
    if (decimals > 0) out += ',' + fraction;
    return out;
}

std::string cell_value_format_display(const CellValue& value, const CellFormat& format) {
    if (value.kind != CellValue::Kind::Number) return cell_value_to_string(value);
    // Non-numbers are shown unformatted. Decimals default to 2.
    const unsigned d = format.decimals.value_or(2);
    if (!format.currency) {
        // Percentage applies only when no currency is set, and always uses one decimal: 0.125
        // gives "12.5%".
        if (format.percentage) return format_fixed(value.number * 100, 1) + "%";
        return format_fixed(value.number, d);
    }
    const std::string& c = *format.currency;
    // Currency codes match case-insensitively. Rupiah uses grouped digits, USD a "$" prefix, and
    // any other code is written before the number with a space.
    if (sheet_ascii_iequals(c, "rp") || sheet_ascii_iequals(c, "idr")) return "Rp " + format_grouped_number(value.number, d);
    if (sheet_ascii_iequals(c, "usd")) return "$" + format_fixed(value.number, d);
    return c + " " + format_fixed(value.number, d);
}

std::optional<double> cell_value_as_number(const CellValue& value) {
    if (value.kind == CellValue::Kind::Number) return value.number;
    // Text cells count as numbers only if parse_number_text accepts the whole text. Bools,
    // formulas and empty cells do not.
    if (value.kind == CellValue::Kind::Text) return parse_number_text(value.text);
    return std::nullopt;
}

std::string worksheet_to_csv(const Worksheet& sheet) {
    std::string out;
    // Every row lists max_col fields, with missing cells as empty fields. The r != 0 guard stops
    // the loop if ++r wraps past the uint32 maximum; the break below ends the last row explicitly.
    // An empty sheet gives "".
    for (uint32_t r = 1; r <= sheet.max_row && r != 0; ++r) {
        for (uint32_t c = 1; c <= sheet.max_col && c != 0; ++c) {
            if (c > 1) out += ',';
            const CellValue& value = worksheet_get_cell(sheet, r, c);
            const CellFormat* format = worksheet_find_format(sheet, r, c);
            const std::string text = format ? cell_value_format_display(value, *format) : cell_value_to_string(value);
            // Only text containing a comma, quote, CR or LF is quoted. Inside quotes each '"' is
            // doubled.
            if (text.find_first_of(",\"\r\n") == std::string::npos) {
                out += text;
                continue;
            }
            out += '"';
            for (char ch : text) {
                if (ch == '"') out += '"';
                out += ch;
            }
            out += '"';
        }
        out += '\n';
        if (r == std::numeric_limits<uint32_t>::max()) break;
    }
    return out;
}

namespace {

// The number test runs first, so "1e3", "inf" and "nan" become numbers. An empty field fails every
// test and becomes empty text.
CellValue sheet_classify_field(std::string_view field) {
    if (const auto number = parse_number_text(field)) return cell_number(*number);
    if (sheet_ascii_iequals(field, "true")) return cell_bool(true);
    if (sheet_ascii_iequals(field, "false")) return cell_bool(false);
    // The leading '=' is dropped, matching how cell_value_to_string adds it back.
    if (!field.empty() && field.front() == '=') return cell_formula(std::string(field.substr(1)));
    return cell_text(std::string(field));
}

}  // namespace

// Cells are written from row 1 and column 1, replacing any there. Cells outside the imported area
// remain. A CR is not a separator.
void worksheet_import_csv(Worksheet& sheet, std::string_view text) {
    // Room for a cell per separator up front, so that a large import does
    // not rehash the map again and again.
    sheet.cells.reserve(sheet.cells.size() + 1 + static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
                                                    return c == ',' || c == '\n';
                                                })));
    const auto& stored = sheet.cells.values_container();
    // Hands the unused tail of the map's value storage, reserved just above, to
    // prefault_for_writing before the cells are written.
    prefault_for_writing(stored.data() + stored.size(), (stored.capacity() - stored.size()) * sizeof(stored[0]));
    size_t i = 0;
    uint32_t row = 1;
    std::string quoted;
    while (i < text.size()) {
        uint32_t col = 1;
        while (true) {
            // Leading spaces and tabs are skipped only to detect an opening quote. The unquoted
            // branch trims from i instead.
            size_t start = i;
            while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
            CellValue value;
            if (start < text.size() && text[start] == '"') {
                // A quoted field keeps its content as written: commas, line
                // breaks and outer spaces included, "" read as one quote.
                quoted.clear();
                size_t j = start + 1;
                // An unterminated quote runs to the end of the text. Text after the closing quote
                // is trimmed and appended, so `"a" b,` reads as "ab".
                while (j < text.size()) {
                    if (text[j] == '"') {
                        if (j + 1 < text.size() && text[j + 1] == '"') {
                            quoted += '"';
                            j += 2;
                            continue;
                        }
                        ++j;
                        break;
                    }
                    quoted += text[j++];
                }
                const size_t end = std::min(text.find_first_of(",\n", j), text.size());
                quoted += trim_white_space(text.substr(j, end - j));
                value = sheet_classify_field(quoted);
                i = end;
            } else {
                const size_t end = std::min(text.find_first_of(",\n", i), text.size());
                value = sheet_classify_field(trim_white_space(text.substr(i, end - i)));
                i = end;
            }
            // The inner loop always stores at least one field, so a blank line produces a row with
            // one empty text cell.
            worksheet_set_cell(sheet, row, col, std::move(value));
            if (i < text.size() && text[i] == ',') {
                ++i;
                ++col;
                continue;
            }
            break;
        }
        if (i < text.size()) ++i;  // the line feed; one at the very end starts no line
        ++row;
    }
}

XlsxWorkbook xlsx_workbook_new(std::string title) {
    XlsxWorkbook workbook;
    workbook.title = std::move(title);
    workbook.author = "Tarvo Office Suite";
    // A new workbook already holds one sheet named "Sheet1".
    workbook.sheets.push_back(worksheet_new("Sheet1"));
    return workbook;
}

Worksheet& xlsx_workbook_add_sheet(XlsxWorkbook& workbook, std::string name) {
    workbook.sheets.push_back(worksheet_new(std::move(name)));
    return workbook.sheets.back();
}

}  // namespace tarvo::office
