// The spreadsheet model: references, the texts of values under formats, and
// CSV export and import, including round trips of awkward texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "office/sheet.hpp"

using namespace tarvo::office;

// Accepted forms: surrounding spaces are trimmed, letters may be lower case, row 0 and a leading
// '+' on the row pass, and the row can use the full 32-bit range.
TEST(Sheet, References) {
    const struct {
        const char* text;
        uint32_t row, col;
    } good[] = {{"A1", 1, 1}, {" a1 ", 1, 1}, {"AA10", 10, 27}, {"A0", 0, 1}, {"A+5", 5, 1}, {"zz3", 3, 702},
                {"AAA4294967295", 4294967295u, 703}};
    for (const auto& c : good) {
        auto key = parse_cell_reference(c.text);
        ASSERT_TRUE(key.is_ok()) << c.text << ": " << key.error();
        EXPECT_EQ(key.value(), (CellKey{c.row, c.col})) << c.text;
    }
    // A '$', letters after digits, a missing row or an empty text fail the shape check, and the
    // message quotes the untrimmed input. A row that is not all digits or overflows 32 bits fails
    // in the number parse. MWLQKWV is 2^32, one past the largest column, so only its letters are
    // quoted.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"$A$1", "Format referensi sel salah: $A$1"},
        {"1A", "Format referensi sel salah: 1A"},
        {" A ", "Format referensi sel salah:  A "},
        {"", "Format referensi sel salah: "},
        {"A1B", "Baris sel bukan angka: invalid digit found in string"},
        {"A-1", "Baris sel bukan angka: invalid digit found in string"},
        {"A+", "Baris sel bukan angka: invalid digit found in string"},
        {"A99999999999", "Baris sel bukan angka: number too large to fit in target type"},
        {"MWLQKWV1", "Format referensi sel salah: MWLQKWV"},
    };
    for (const auto& c : bad) {
        auto key = parse_cell_reference(c.text);
        ASSERT_TRUE(key.is_err()) << c.text;
        EXPECT_EQ(key.error(), c.error);
    }
    for (auto [n, letters] : {std::pair{1u, "A"}, {26u, "Z"}, {27u, "AA"}, {52u, "AZ"}, {702u, "ZZ"}, {703u, "AAA"},
                              {4294967295u, "MWLQKWU"}}) {
        // Columns use bijective base 26 with no zero digit: AZ = 1 * 26 + 26 = 52, ZZ = 26 * 26 +
        // 26 = 702, and AAA = 676 + 26 + 1 = 703.
        EXPECT_EQ(column_number_to_letters(n), letters);
        EXPECT_EQ(column_letters_to_number(letters).value(), n);
    }
    EXPECT_EQ(column_letters_to_number("A1").error(), "Karakter kolom tidak valid: 1");
    // The bad character is reported whole, as the two-byte UTF-8 é, not as a lone byte.
    EXPECT_EQ(column_letters_to_number("Aé").error(), "Karakter kolom tidak valid: é");
}

// Only values widen max_row and max_col; a format alone at 9,9 leaves them at 5 and 7.
TEST(Sheet, BoundsGrowOnlyWithValues) {
    Worksheet sheet = worksheet_new("Data");
    worksheet_set_cell(sheet, 5, 3, cell_number(1));
    worksheet_set_cell(sheet, 2, 7, cell_text("x"));
    worksheet_set_format(sheet, 9, 9, CellFormat{});
    EXPECT_EQ(sheet.max_row, 5u);
    EXPECT_EQ(sheet.max_col, 7u);
    // A reference with no row fails and leaves the cells untouched.
    auto failed = worksheet_set_cell_a1(sheet, "Z", cell_number(2));
    ASSERT_TRUE(failed.is_err());
    EXPECT_EQ(sheet.cells.size(), 2u);
    ASSERT_TRUE(worksheet_set_cell_a1(sheet, "b2", cell_bool(true)).is_ok());
    EXPECT_EQ(worksheet_get_cell_a1(sheet, "B2").value(), cell_bool(true));
    EXPECT_EQ(worksheet_get_cell(sheet, 40, 40).kind, CellValue::Kind::Empty);
}

// The whole text must be a number: no surrounding spaces, no comma decimal, no hex, and exponents
// and infinity words only in complete form.
TEST(Sheet, NumberText) {
    for (const char* yes : {"5", "-5", "+.5", "5.", "1e3", "2.5E-2", "inf", "-Infinity", "NaN"})
        EXPECT_TRUE(parse_number_text(yes).has_value()) << yes;
    for (const char* no : {"", " 5", "5 ", "1,5", "1.2.3", "0x10", "e5", "1e", "+", ".", "--1", "infin"})
        EXPECT_FALSE(parse_number_text(no).has_value()) << no;
    EXPECT_EQ(*parse_number_text("2.5E-2"), 0.025);
    EXPECT_EQ(*parse_number_text("-Infinity"), -std::numeric_limits<double>::infinity());
    // Out-of-range exponents saturate to infinity or underflow to zero rather than failing.
    EXPECT_EQ(*parse_number_text("+1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(*parse_number_text("-1e999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(*parse_number_text("1e-999"), 0.0);
}

// Plain display shows whole numbers without decimals, other numbers with two, -0 as 0, and a
// formula with its '='.
TEST(Sheet, Displays) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        CellValue value;
        const char* shown;
    } plain[] = {{cell_number(3), "3"},           {cell_number(-12), "-12"},       {cell_number(3.14159), "3.14"},
                 {cell_number(0.1), "0.10"},      {cell_number(nan), "NaN"},       {cell_number(-0.0), "0"},
                 {cell_bool(false), "false"},     {cell_formula("A1+B1"), "=A1+B1"}, {CellValue{}, ""},
                 {cell_text("teks"), "teks"}};
    for (const auto& c : plain) EXPECT_EQ(cell_value_to_string(c.value), c.shown);
    // Halves that binary holds exactly round to even: 1234.5 gives 1234 and 0.125 gives 0.12.
    EXPECT_EQ(format_fixed(1234.5, 0), "1234");
    EXPECT_EQ(format_fixed(0.125, 2), "0.12");
    EXPECT_EQ(format_fixed(-std::numeric_limits<double>::infinity(), 2), "-inf");

    auto fmt_of = [](const char* currency, std::optional<uint8_t> decimals, bool percentage = false) {
        CellFormat f;
        if (currency) f.currency = currency;
        f.decimals = decimals;
        f.percentage = percentage;
        return f;
    };
    const struct {
        double value;
        CellFormat format;
        const char* shown;
    } formatted[] = {
        {7654321.5, fmt_of("Rp", std::nullopt), "Rp 7.654.321,50"},
        {7654321.5, fmt_of("IDR", 0), "Rp 7.654.322"},
        {1.7, fmt_of("rp", 0), "Rp 2"},
        {-1500, fmt_of("Rp", 0), "Rp -1.500"},
        {999.999, fmt_of("idr", 2), "Rp 1.000,00"},
        {7654321.5, fmt_of("usd", 0), "$7654322"},
        {-5, fmt_of("USD", std::nullopt), "$-5.00"},
        {0.25, fmt_of(nullptr, 3, true), "25.0%"},
        {0.256, fmt_of(nullptr, 0, true), "25.6%"},
        {2, fmt_of("EUR", 1), "EUR 2.0"},
        {12.5, fmt_of(nullptr, 3), "12.500"},
        {0.5, fmt_of("Rp", 2, true), "Rp 0,50"},
    };
    // Rp, IDR and their lower-case forms all show "Rp " with dot thousands and comma decimals,
    // using two decimals when none are set. USD shows "$" without grouping, and EUR is prefixed as
    // given. A percentage keeps one decimal whatever decimals says, and a currency takes
    // precedence over it, so 0.5 shows as Rp 0,50.
    for (const auto& c : formatted)
        EXPECT_EQ(cell_value_format_display(cell_number(c.value), c.format), c.shown) << c.value;
    EXPECT_EQ(cell_value_format_display(cell_text("x"), fmt_of("Rp", 0)), "x");
    EXPECT_EQ(format_grouped_number(7654321.891, 2), "7.654.321,89");
    EXPECT_EQ(format_grouped_number(999, 0), "999");
    // The sign survives even when the rounded value is zero.
    EXPECT_EQ(format_grouped_number(-0.001, 2), "-0,00");
    EXPECT_EQ(format_grouped_number(1e30, 0), "18.446.744.073.709.551.615");
    EXPECT_EQ(format_grouped_number(nan, 1), "0,0");
}

// The grid is written from row 1 and column 1 up to the bounds. Missing cells become empty fields,
// and every row ends in '\n', the last one included.
TEST(Sheet, CsvExport) {
    Worksheet sheet = worksheet_new("S");
    worksheet_set_cell(sheet, 2, 2, cell_number(5));
    EXPECT_EQ(worksheet_to_csv(sheet), ",\n,5\n");
    worksheet_set_cell(sheet, 1, 1, cell_text("a,b"));
    worksheet_set_cell(sheet, 1, 2, cell_text("kata \"kutip\""));
    worksheet_set_cell(sheet, 2, 1, cell_text("baris\nbaru"));
    CellFormat rupiah;
    rupiah.currency = "Rp";
    worksheet_set_format(sheet, 2, 2, rupiah);
    // Fields containing a comma, quote or newline are quoted, with inner quotes doubled. The
    // cell's format is applied, so 5 becomes Rp 5,00.
    EXPECT_EQ(worksheet_to_csv(sheet), "\"a,b\",\"kata \"\"kutip\"\"\"\n\"baris\nbaru\",\"Rp 5,00\"\n");
    EXPECT_EQ(worksheet_to_csv(worksheet_new("kosong")), "");
    Worksheet rows_only = worksheet_new("R");
    worksheet_set_cell(rows_only, 2, 0, cell_number(1));
    // A cell in column 0 raises max_row to 2 but leaves no column to write, so only two empty
    // lines come out.
    EXPECT_EQ(worksheet_to_csv(rows_only), "\n\n");
}

TEST(Sheet, CsvImport) {
    Worksheet sheet = worksheet_new("S");
    worksheet_set_cell(sheet, 9, 3, cell_text("tetap"));
    // Rows start at 1 and existing cells are kept. Both "\r\n" and "\n" end a row. Unquoted fields
    // are trimmed, and spaces outside quotes are dropped while those inside stay. A blank line
    // yields one empty text cell, and quoted fields may span lines. A leading '=' makes a formula
    // even inside quotes, and true or false in any case become booleans.
    worksheet_import_csv(sheet,
                         "1,2\r\n=A1+B1,TRUE\n\"x, y\",  spasi  \n \"  kutip \"\"a\"\" \" ,C:\\new\n\n"
                         "\"dua\nbaris\",\"=SUM(A1,B1)\",fAlSe\n");
    const struct {
        uint32_t row, col;
        CellValue value;
    } want[] = {
        {1, 1, cell_number(1)},         {1, 2, cell_number(2)},
        {2, 1, cell_formula("A1+B1")},  {2, 2, cell_bool(true)},
        {3, 1, cell_text("x, y")},      {3, 2, cell_text("spasi")},
        {4, 1, cell_text("  kutip \"a\" ")}, {4, 2, cell_text("C:\\new")},
        {5, 1, cell_text("")},          {6, 1, cell_text("dua\nbaris")},
        {6, 2, cell_formula("SUM(A1,B1)")}, {6, 3, cell_bool(false)},
        {9, 3, cell_text("tetap")},
    };
    for (const auto& c : want) EXPECT_EQ(worksheet_get_cell(sheet, c.row, c.col), c.value) << c.row << "," << c.col;
    // The count equals the table, so no other cells are created.
    EXPECT_EQ(sheet.cells.size(), std::size(want));
    EXPECT_EQ(sheet.max_row, 9u);
    Worksheet empty = worksheet_new("E");
    worksheet_import_csv(empty, "");
    EXPECT_TRUE(empty.cells.empty());
}

TEST(Sheet, CsvRoundTrip) {
    Worksheet sheet = worksheet_new("S");
    const CellValue values[] = {cell_text("a,b"),        cell_text("\"kutip\""),     cell_text("dua\nbaris"),
                                cell_text("cr\r\nlf"),   cell_text("C:\\new"),       cell_number(-2.5),
                                cell_number(1e6),        cell_bool(true),            cell_formula("SUM(A1,B2)"),
                                cell_text("  spasi, ya ")};
    uint32_t col = 0;
    // The ten values fill rows 1 to 3 down each column and then move right; index 4 lands at row
    // 2, column 2.
    for (const CellValue& v : values) worksheet_set_cell(sheet, 1 + col % 3, 1 + col / 3, v), ++col;
    Worksheet back = worksheet_new("T");
    // Exporting and importing must reproduce each value exactly, including carriage returns,
    // backslashes and edge spaces inside quoted fields.
    worksheet_import_csv(back, worksheet_to_csv(sheet));
    EXPECT_EQ(back.max_row, sheet.max_row);
    EXPECT_EQ(back.max_col, sheet.max_col);
    for (const auto& [key, value] : sheet.cells)
        EXPECT_EQ(worksheet_get_cell(back, key.first, key.second), value) << cell_reference_text(key.first, key.second);
}

TEST(Sheet, NewWorkbook) {
    XlsxWorkbook book = xlsx_workbook_new("Laporan");
    EXPECT_EQ(book.title, "Laporan");
    EXPECT_EQ(book.author, "Tarvo Office Suite");
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].name, "Sheet1");
    // The returned reference reaches the sheet stored in the book, so writes through it show in
    // book.sheets[1].
    Worksheet& extra = xlsx_workbook_add_sheet(book, "Ringkasan");
    worksheet_set_cell(extra, 1, 1, cell_number(1));
    EXPECT_EQ(book.sheets[1].cells.size(), 1u);
}
