// The formula evaluator over small sheets imported from CSV: precedence,
// the functions, referenced formulas and cycles, and the error texts.
#include <gtest/gtest.h>
#include <re2/re2.h>


#include "../small_stack.hpp"
#include "office/formula.hpp"

using namespace tarvo::office;

namespace {

// Each case gets its own new sheet named "Sheet1", filled from the CSV, so cells from one case
// never carry into the next.
Worksheet sheet_of(std::string_view csv) {
    Worksheet sheet = worksheet_new("Sheet1");
    worksheet_import_csv(sheet, csv);
    return sheet;
}

struct FormulaCase {
    const char* csv;
    const char* formula;
    const char* shown;  // cell_value_to_string of the value, or the error
    // Defaults to false, so cases that expect a value leave it out; when true, `shown` is compared
    // against the error text instead.
    bool error = false;
};

// Each case is evaluated against its own sheet. A failed ASSERT returns from this helper, so the
// remaining cases in that list are skipped and only the first fatal mismatch is reported.
void check_cases(std::initializer_list<FormulaCase> cases) {
    for (const auto& c : cases) {
        const Worksheet sheet = sheet_of(c.csv);
        auto value = xlsx_evaluate_formula(sheet, c.formula);
        if (c.error) {
            // gtest streams the failure message only when the assertion fails, so value() is read
            // only in the case where the result was unexpectedly ok.
            ASSERT_TRUE(value.is_err()) << c.formula << " gave " << cell_value_to_string(value.value());
            EXPECT_EQ(value.error(), c.shown) << c.formula;
        } else {
            // Likewise, error() is read only when the result was not ok, which is the case where
            // an error exists to print.
            ASSERT_TRUE(value.is_ok()) << c.formula << ": " << value.error();
            EXPECT_EQ(cell_value_to_string(value.value()), c.shown) << c.formula << " over " << c.csv;
        }
    }
}

}  // namespace

// Left associativity is pinned by 2-3-4 giving -5 (right association would give 3) and by 8/2/2
// giving 2 (not 8).
TEST(Formula, Expressions) {
    // The expected texts show several rules. Non-integer results print with two decimals (100.50),
    // while whole numbers print bare. Text such as "abc" counts as 0 in arithmetic, and an unset
    // cell such as C9 also counts as 0, so dividing by it gives #DIV/0!. "&" binds looser than
    // "+", so 1+2&"x" is "3x". "=" binds loosest, so 1+1=2 is true. Equality of text is
    // case-sensitive ("X" against "x" is false). An error value in a cell or subexpression
    // propagates through later operators.
    check_cases({
        {"2,3", "=A1+B1", "5"},
        {"2,3", "=A1-B1-1", "-2"},
        {"", "=2*3+1", "7"},
        {"", "=1+2*3", "7"},
        {"", "=(1+2)*3", "9"},
        {"", "=8/2/2", "2"},
        {"", "=2-3-4", "-5"},
        {"", "=-5", "-5"},
        {"", "=5", "5"},
        {"", "==2+2", "4"},
        {"", "= 1 + 1 ", "2"},
        {"", "=--3", "3"},
        {"", "=1e2+.5", "100.50"},
        {"4", "=A1*-2", "-8"},
        {"abc", "=A1+1", "1"},
        {"", "=5/0", "#DIV/0!"},
        {"3,0", "=A1/B1", "#DIV/0!"},
        {"3", "=A1/C9", "#DIV/0!"},
        {"", "=1/0+1", "#DIV/0!"},
        {"", "=-(1/0)", "#DIV/0!"},
        {"#N/A", "=A1*2", "#N/A"},
        {"", "=\"a\"&\"b\"&1", "ab1"},
        {"", "=\"kata \"\"kutip\"\"\"", "kata \"kutip\""},
        {"", "=1+2&\"x\"", "3x"},
        {"", "=1<2", "true"},
        {"", "=2<=1", "false"},
        {"5", "=A1=\"5\"", "true"},
        {"5", "=A1<>5", "false"},
        {"X", "=A1=\"x\"", "false"},
        {"abc", "=A1>=0", "true"},
        {"", "=1+1=2", "true"},
        {"2,3", "=SUM(A1:B1)*2+MAX(A1:B1)", "13"},
    });
}

// Every rejected parse gives "Rumus tidak didukung: " followed by the whole formula text. This
// includes IF with only two arguments, VLOOKUP whose table is a single cell, and NOW with an
// argument. A row number too large for its integer type fails earlier, with the conversion message
// instead.
TEST(Formula, NoExpression) {
    check_cases({
        {"", "=FOO(1)", "Rumus tidak didukung: =FOO(1)", true},
        {"", "=1+", "Rumus tidak didukung: =1+", true},
        {"", "=(1", "Rumus tidak didukung: =(1", true},
        {"", "=A1:A3", "Rumus tidak didukung: =A1:A3", true},
        {"", "=abc", "Rumus tidak didukung: =abc", true},
        {"", "=\"open", "Rumus tidak didukung: =\"open", true},
        {"", "=", "Rumus tidak didukung: =", true},
        {"", "=1+IF(A1>1,2)", "Rumus tidak didukung: =1+IF(A1>1,2)", true},
        {"", "=VLOOKUP(\"a\",A1,1)", "Rumus tidak didukung: =VLOOKUP(\"a\",A1,1)", true},
        {"", "=NOW(1)", "Rumus tidak didukung: =NOW(1)", true},
        {"", "=A99999999999", "Baris sel bukan angka: number too large to fit in target type", true},
    });
    // 20000 nested parentheses must end in the depth error rather than a value of 1.
    const std::string deep = "=" + std::string(20000, '(') + "1" + std::string(20000, ')');
    auto value = xlsx_evaluate_formula(worksheet_new("S"), deep);
    ASSERT_TRUE(value.is_err());
    EXPECT_EQ(value.error(), "Rumus terlalu dalam bertingkat");
    // A chain of operators nests no parentheses, yet its tree is as deep as
    // the chain is long.
    tarvo::run_on_small_stack(1024 * 1024, [] {
        // 100000 "+1" steps build a chain 100000 levels deep inside run_on_small_stack with
        // 1024*1024 passed to it. The expected outcome is the depth error, not the sum 100001.
        std::string chain = "=1";
        for (int i = 0; i < 100000; ++i) chain += "+1";
        auto long_chain = xlsx_evaluate_formula(worksheet_new("S"), chain);
        ASSERT_TRUE(long_chain.is_err());
        EXPECT_EQ(long_chain.error(), "Rumus terlalu dalam bertingkat");
    });
}

// SUM, COUNT and AVERAGE skip cells that are not plain numbers: "abc", the quoted " 2" and "nan".
// So 1,2,abc gives SUM 3, COUNT 2 and AVERAGE 3/2 = 1.50. A reversed range, lower-case names and
// repeated references (4+4=8) are accepted. An empty range makes each aggregate 0. Formula cells
// inside a range are evaluated (2+6+7=15). Every argument must be a cell reference, and the error
// quotes the offending argument, which can be empty.
TEST(Formula, Aggregates) {
    check_cases({
        {"1\n2\nabc", "=SUM(A1:A3)", "3"},
        {"1\n\" 2\"\nabc", "=SUM(A1:A3)", "1"},
        {"1\n2\nabc", "=SUM(A3:A1)", "3"},
        {"1\n2\nabc", "=sum(a1:a3)", "3"},
        {"1\n2\nabc", "=COUNT(A1:A3)", "2"},
        {"1\n2\nabc", "=AVERAGE(A1:A3)", "1.50"},
        {"4", "=SUM(A1,A1)", "8"},
        {"", "=SUM(A1:B9)", "0"},
        {"", "=MIN(A1:B9)+MAX(A1:B9)+AVERAGE(A1:B9)", "0"},
        {"-1,5,nan", "=MIN(A1:C1)*MAX(A1:C1)", "-5"},
        {"2\n=A1*3\n=A2+1", "=SUM(A1:A3)", "15"},
        // A range far larger than the sheet visits what is stored.
        {"1\n2", "=SUM(A1:ZZZ4000000000)", "3"},
        {"", "=SUM(1,2)", "Format referensi sel salah: 1", true},
        {"", "=SUM()", "Format referensi sel salah: ", true},
        {"", "=SUM(A1:1)", "Format referensi sel salah: 1", true},
    });
}

// A cell may refer forward (A1 reads B1, so 4+1=5). A cycle is reported by the cell the evaluation
// revisits first, such as B1, whose SUM range includes itself. An unsupported formula stored in a
// cell surfaces with that cell's text, "=FOO(2)". In the chain, A41 is 2^40 = 1099511627776,
// printed in full; evaluating each reference anew would take about 2^40 additions.
TEST(Formula, ReferencedFormulasAndCycles) {
    check_cases({
        {"2\n=A1*3", "=A2+1", "7"},
        {"2\n=A1*3", "=A2", "6"},
        {"=B1+1,4", "=A1", "5"},
        {"=A2\n=A1", "=A1", "Referensi melingkar pada sel A1", true},
        {"=A1", "=A1", "Referensi melingkar pada sel A1", true},
        {"1,=SUM(A1:C1)", "=B1", "Referensi melingkar pada sel B1", true},
        {"=FOO(2)", "=A1+1", "Rumus tidak didukung: =FOO(2)", true},
        // Shared parts are evaluated once, so doubling chains stay fast.
        {"1\n=A1+A1\n=A2+A2\n=A3+A3\n=A4+A4\n=A5+A5\n=A6+A6\n=A7+A7\n=A8+A8\n=A9+A9\n=A10+A10\n=A11+A11\n"
         "=A12+A12\n=A13+A13\n=A14+A14\n=A15+A15\n=A16+A16\n=A17+A17\n=A18+A18\n=A19+A19\n=A20+A20\n=A21+A21\n"
         "=A22+A22\n=A23+A23\n=A24+A24\n=A25+A25\n=A26+A26\n=A27+A27\n=A28+A28\n=A29+A29\n=A30+A30\n=A31+A31\n"
         "=A32+A32\n=A33+A33\n=A34+A34\n=A35+A35\n=A36+A36\n=A37+A37\n=A38+A38\n=A39+A39\n=A40+A40",
         "=A41", "1099511627776"},
    });
}

// IF treats a nonzero number and the text "TrUe", in any letter case, as true; it treats 0, an
// empty cell and failed comparisons on text as false. A branch may itself start with "=". The
// branch not taken is not surfaced, so the 1/0 yields no #DIV/0!. VLOOKUP matches text without
// regard to case and returns the first matching row ("Apel" finds 5, not 6). It also matches
// numbers, including a key read from a cell. A reversed table gives #N/A, and a column index
// outside 1..width is an error.
TEST(Formula, Functions) {
    // LEN counts characters, not bytes, so "é" is 1. UPPER may lengthen text ("ß" becomes "SS").
    // TRIM strips only the ends. Text counts as 0 for ABS, for ROUND's digits and for PMT's period
    // count. ROUND halves away from zero (2.5 gives 3, -2.5 gives -3), and negative digits round
    // left of the point (1234 gives 1200). PMT(0.01,12,1000) = -1000*0.01/(1-1.01^-12) = -88.85,
    // and a zero rate gives -1000/10 = -100.
    check_cases({
        {"10", "=IF(A1>=10,\"big\",\"small\")", "big"},
        {"abc", "=IF(A1>=10,\"big\",\"small\")", "small"},
        {"X", "=IF(A1=\"x\",1,2)", "2"},
        {"100", "=IF(A1,\"ya\",\"tidak\")", "ya"},
        {"0", "=IF(A1,\"ya\",\"tidak\")", "tidak"},
        {"TrUe", "=IF(A1,1,2)", "1"},
        {"", "=IF(A1,1,2)", "2"},
        {"4", "=IF(A1>0,=A1*2,0)", "8"},
        {"4", "=IF(A1>0,A1*2,0)", "8"},
        {"4", "=IF(A1>0,A1,1/0)", "4"},
        {"", "=IF(A1>1,2)", "Rumus tidak didukung: =IF(A1>1,2)", true},
        {"apel,5\nAPEL,6\njeruk,7", "=VLOOKUP(\"Apel\",A1:B3,2)", "5"},
        {"apel,5\njeruk,7\nmangga,9", "=VLOOKUP(\"jeruk\",A1:B3,2)*2", "14"},
        {"apel,5,x\njeruk,7,y", "=VLOOKUP(\"jeruk\",A1:C2,3)", "y"},
        {"5.5,a\n7,b", "=VLOOKUP(5.5,A1:B2,2)", "a"},
        {"5.5,a\n7,b\n7", "=VLOOKUP(A3,A1:B2,2)", "b"},
        {"apel,5", "=VLOOKUP(\"pir\",A1:B1,2)", "#N/A"},
        {"apel,5\n\njeruk,7", "=VLOOKUP(\"jeruk\",A3:B1,2)", "#N/A"},
        // Ranges far past the content: the stored rows are searched, and a
        // row left empty between them still matches an empty key.
        {"apel,5\njeruk,7", "=VLOOKUP(\"jeruk\",A1:B4000000000,2)", "7"},
        {"apel,5\njeruk,7", "=VLOOKUP(\"\",A1:B4000000000,2)", ""},
        {"apel,5\njeruk,7", "=VLOOKUP(\"\",A2:C4000000000,3)&\"|\"", "|"},
        {"apel,5\n,6\njeruk,7", "=VLOOKUP(\"\",A1:B4000000000,2)", "6"},
        {"apel,5\njeruk,7", "=VLOOKUP(\"pir\",A1:B4000000000,2)", "#N/A"},
        {"apel,5", "=VLOOKUP(\"apel\",A1:B1,3)", "Indeks kolom VLOOKUP di luar jangkauan rentang", true},
        {"apel,5", "=VLOOKUP(\"apel\",A1:B1,0)", "Indeks kolom VLOOKUP di luar jangkauan rentang", true},
        {"apel,5", "=VLOOKUP(\"apel\",A1:B1,x)", "Indeks kolom VLOOKUP harus angka", true},
        {"3", "=CONCAT(\"Halo \",A1)", "Halo 3"},
        {"", "=CONCAT()", ""},
        {"", "=CONCAT(\"a,b\",(1+1))", "a,b2"},
        {"", "=LEN(\"é\")", "1"},
        {"", "=LEN(\"a, b\")", "4"},
        {"", "=UPPER(\"straße\")", "STRASSE"},
        {"", "=LOWER(\"ÀB\")", "àb"},
        {"", "=TRIM(\" a  b \")", "a  b"},
        {"-3", "=ABS(A1)", "3"},
        {"x", "=ABS(A1)", "0"},
        {"", "=ROUND(2.5,0)", "3"},
        {"", "=ROUND(-2.5,0)", "-3"},
        {"", "=ROUND(1.005,2)", "1"},
        {"", "=ROUND(2.675,2)", "2.68"},
        {"", "=ROUND(1234,-2)", "1200"},
        {"", "=ROUND(3.7,x)", "4"},
        {"2", "=ROUND(3.14159,A1)", "3.14"},
        {"", "=ROUND(1e308,2)=1e308", "true"},
        {"", "=ROUND(5,-400)", "0"},
        {"", "=PMT(0.01,12,1000)", "-88.85"},
        {"", "=PMT(0,10,1000)", "-100"},
        {"", "=PMT(0.01,x,1000)", "-1010.00"},
    });
}

// The clock functions are checked only for their output shape, date or date plus hours and
// minutes, since the values change. Lower-case "now" is accepted. value() is read directly, so an
// error result is not reported as a failed expectation.
TEST(Formula, Clock) {
    const Worksheet sheet = worksheet_new("S");
    const std::string today = cell_value_to_string(xlsx_evaluate_formula(sheet, "=TODAY()").value());
    const std::string now = cell_value_to_string(xlsx_evaluate_formula(sheet, "=now()").value());
    EXPECT_TRUE(RE2::FullMatch(today, R"(\d{4}-\d{2}-\d{2})")) << today;
    EXPECT_TRUE(RE2::FullMatch(now, R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2})")) << now;
}

// Splitting happens only at top-level commas. Commas inside quotes or parentheses stay, and each
// piece is trimmed. An inner empty piece is kept but a trailing one is dropped ("a," gives one
// piece). A stray ")" stays in its piece and does not stop splitting at the later comma.
TEST(Formula, SplitArguments) {
    const struct {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},
        {"", {}},
        {" x , \"y,z\" ,f(1,2)", {"x", "\"y,z\"", "f(1,2)"}},
        {"a),b", {"a)", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_function_arguments(c.text), c.pieces) << c.text;
}
