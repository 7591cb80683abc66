// The plain JSON reader and writer and the INI reader: their grammar, their
// exact messages and their layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stdlib/ini_pure.hpp"
#include "stdlib/json_pure.hpp"

using namespace tarvo;

namespace {

// Prints with an indent width of 2 starting from depth 0; print_pure_json appends to the string it
// is given.
std::string written(const PureJsonValue& v, bool pretty = false) {
    std::string out;
    print_pure_json(v, out, pretty, 2, 0);
    return out;
}

// The compact text of what the reader made of `text`, or "galat: " and its message.
std::string read(std::string_view text) {
    // A failure is returned as text, so each case compares one string whether it expects a value
    // or an error.
    Result<PureJsonValue, std::string> r = parse_pure_json(text);
    return r.is_ok() ? written(r.value()) : "galat: " + r.error();
}

}  // namespace

// The reader is looser than strict JSON. Trailing commas, leading zeros, "-.5" and "1." are
// accepted, a repeated key keeps its last value, 1e400 overflows to infinity, and wide space
// characters outside tokens are skipped. Objects print their keys in sorted order, so "b", written
// first, comes out after "a". A literal tab is kept inside a string and written back escaped.
TEST(PureJsonReader, ReadsDocuments) {
    struct Case {
        std::string_view text;
        std::string expected;
    };
    const Case cases[] = {
        {"[1, 2,]", "[1,2]"},
        {"{\"a\": 1,}", "{\"a\":1}"},
        {" \u3000{\"b\": [true, false, null], \"a\": \"x\"}\u2028 ", "{\"a\":\"x\",\"b\":[true,false,null]}"},
        {"{\"k\": 1, \"k\": 2}", "{\"k\":2}"},
        {"007", "7"},
        {"-.5", "-0.5"},
        {"1.", "1"},
        {"1e400", "inf"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"\"\\u00e9\\u0041\\/\\b\"", "\"éA/\\b\""},
        {"\"\\ud83d\\ude00\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\"\\u+041\"", "\"A\""},
        {"\"tab\tliteral\"", "\"tab\\tliteral\""},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

// Positions and indexes count characters, not bytes: in "\"éé\" x" the x is the sixth character,
// at position 5. End of input inside an array gives the premature-end message, or the
// unclosed-array one right after a value. Inside an object, end of input reports that a key must
// be a string, unless a value was just read. Only the first error is reported: "truex" reads true
// and then fails on the x at position 4.
TEST(PureJsonReader, ReportsTheFirstErrorWithItsMessage) {
    struct Case {
        std::string_view text;
        std::string message;
    };
    const Case cases[] = {
        {"[,]", "Karakter tidak valid ',' pada indeks 1"},
        {"[1 2]", "Karakter tidak terduga dalam array: '2'"},
        {"{\"a\" 1}", "Kunci objek harus diikuti titik dua ':'"},
        {"{a: 1}", "Kunci objek JSON harus berupa string"},
        {"1 2", "Karakter tidak terduga setelah JSON di posisi 2"},
        {"éé x", "Karakter tidak valid 'é' pada indeks 0"},
        {"[\"éé\" x", "Karakter tidak terduga dalam array: 'x'"},
        {"\"éé\" x", "Karakter tidak terduga setelah JSON di posisi 5"},
        {"tru", "Token boolean tidak valid di posisi 0"},
        {"nul", "Token tidak dikenal di posisi 0"},
        {"truex", "Karakter tidak terduga setelah JSON di posisi 4"},
        {"-", "Format angka tidak valid: -"},
        {"1e", "Format angka tidak valid: 1e"},
        {"+1", "Karakter tidak valid '+' pada indeks 0"},
        {".5", "Karakter tidak valid '.' pada indeks 0"},
        {"\"\\x\"", "Escape sequence tidak valid: \\x"},
        {"\"\\", "Escape sequence tidak lengkap"},
        {"\"\\u12", "Unicode escape \\uXXXX tidak lengkap"},
        {"\"\\u12g4\"", "Hex unicode tidak valid: 12g4"},
        {"\"\\u++12\"", "Hex unicode tidak valid: ++12"},
        {"\"abc", "String tidak ditutup tanda kutip ganda"},
        {"", "Input JSON berakhir sebelum waktunya"},
        {"   ", "Input JSON berakhir sebelum waktunya"},
        {"[", "Input JSON berakhir sebelum waktunya"},
        {"[1,", "Input JSON berakhir sebelum waktunya"},
        {"[1", "Array tidak ditutup ']'"},
        {"{", "Kunci objek JSON harus berupa string"},
        {"{\"a\": 1,", "Kunci objek JSON harus berupa string"},
        {"{\"a\": 1", "Objek tidak ditutup '}'"},
        {"{\"a\": 1 ]", "Karakter tidak terduga dalam objek: ']'"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.text), "galat: " + c.message) << c.text;
}

// The message shows a limit of 512: that many nested arrays read, and one more is refused at
// position 512, the bracket that goes past it. A million braces fail on the missing key before
// depth matters. A million brackets stop at the limit instead of exhausting the stack.
TEST(PureJsonReader, BoundsNesting) {
    const size_t limit = kMaxPureJsonDepth;
    EXPECT_EQ(read(std::string(limit, '[') + std::string(limit, ']')).substr(0, 3), "[[[");
    EXPECT_EQ(read(std::string(limit + 1, '[') + std::string(limit + 1, ']')),
              "galat: JSON bersarang lebih dari 512 tingkat di posisi 512");
    EXPECT_EQ(read(std::string(1000000, '{')), "galat: Kunci objek JSON harus berupa string");
    EXPECT_EQ(read(std::string(1000000, '[')), "galat: JSON bersarang lebih dari 512 tingkat di posisi 512");
}

// The string reader works on decoded characters, a length and a position it advances. It refuses
// to start unless the character at that position is a double quote.
TEST(PureJsonReader, StringReaderNeedsAnOpeningQuote) {
    std::vector<char32_t> chars = {'x', '"'};
    size_t pos = 0;
    Result<std::string, std::string> r = parse_pure_json_string(chars, chars.size(), pos);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error(), "String harus diawali tanda kutip ganda");
}

// Whole numbers print without a fraction and in full digits, 1e21 and 1.5e300 included. Small
// fractions print in fixed notation, and -0 prints as 0. 2^63 is past the signed 64-bit range and
// prints clamped to 9223372036854775807. NaN and the infinities print as NaN, inf and -inf.
TEST(PureJsonWriter, WritesNumbersTextsAndLayouts) {
    struct Case {
        double x;
        std::string text;
    };
    const Case numbers[] = {
        {3, "3"}, {2.5, "2.5"}, {-0.0, "0"}, {1e21, "1000000000000000000000"},
        {0.1, "0.1"}, {1e-7, "0.0000001"}, {9223372036854775808.0, "9223372036854775807"},
        {-9223372036854775808.0, "-9223372036854775808"}, {std::nan(""), "NaN"}, {HUGE_VAL, "inf"},
        {-HUGE_VAL, "-inf"},
    };
    for (const Case& c : numbers) EXPECT_EQ(written(PureJsonValue::number(c.x)), c.text);
    EXPECT_EQ(written(PureJsonValue::number(1.5e300)), "15" + std::string(299, '0'));

    EXPECT_EQ(written(PureJsonValue::text("a\tb\"c\\d\x01\x1f/é\n")), R"("a\tb\"c\\d\u0001\u001f/é\n")");

    // Keys print in sorted order whatever the insertion order. The pretty form puts each member on
    // its own line after ": ", and an empty array stays "[]".
    PureJsonValue::Object members;
    members.insert_or_assign("b", PureJsonValue::boolean(true));
    members.insert_or_assign("a", PureJsonValue());
    members.insert_or_assign("ab", PureJsonValue::array({}));
    EXPECT_EQ(written(PureJsonValue::object(members)), R"({"a":null,"ab":[],"b":true})");
    EXPECT_EQ(written(PureJsonValue::object(members), true), "{\n  \"a\": null,\n  \"ab\": [],\n  \"b\": true\n}");

    PureJsonValue nested = PureJsonValue::array(
        {PureJsonValue::number(1), PureJsonValue::array({PureJsonValue::number(2)})});
    EXPECT_EQ(written(nested, true), "[\n  1,\n  [\n    2\n  ]\n]");
    EXPECT_EQ(written(nested), "[1,[2]]");
    std::string at_depth;
    // With indent 4 from depth 1, the opening bracket is written where the caller stands. Its item
    // goes at depth 2 (eight spaces) and its closing bracket at depth 1 (four spaces).
    print_pure_json(PureJsonValue::array({PureJsonValue::object({})}), at_depth, true, 4, 1);
    EXPECT_EQ(at_depth, "[\n        {}\n    ]");

    // A copy is deep.
    PureJsonValue copy = PureJsonValue::object(members);
    PureJsonValue original = copy;
    // Clearing the copy leaves the original with its three members, so copying duplicates the
    // object rather than sharing it.
    copy.as_object().clear();
    EXPECT_EQ(original.as_object().size(), 3u);
}

// Keys before any section go to "default". CRLF line ends, lines without '=' and comment lines
// starting with ';' or '#' after white space are skipped. A value is split at its first '=',
// trimmed including wide spaces, and cut at an inline ';' or '#' even inside quotes. That is why
// "x;y" leaves only the unmatched quote and x. Matching surrounding quotes are removed, and a
// later key replaces an earlier one. A lone "[" is not a header, so f stays in "kosong", while
// "[]" opens the section named "".
TEST(PureIniReader, ReadsSectionsKeysAndValues) {
    PureIni ini = parse_pure_ini(
        "k=1\r\n"
        "  ; komentar\n"
        "# komentar\n"
        "tanpa sama dengan\n"
        "[sec]\n"
        "  a  =  \"x;y\"  \n"
        "b = 'kutip'\n"
        "c = nilai # ekor\n"
        "d = \"\"\n"
        "e = \"x\n"
        "k = lama\n"
        "k = baru\n"
        "[ kosong ]\n"
        "[\n"
        "f = [tanpa tutup\n"
        "[]\n"
        "g=1=2\n"
        "[hampa]\n"
        "[spasi]\n"
        "\u3000h\u00a0=\u2003v\u3000");
    // There are five sections: default, sec, kosong, the empty name and spasi. "hampa" never got a
    // key, so a section appears only once a key lands in it.
    ASSERT_EQ(ini.size(), 5u);
    EXPECT_FALSE(ini.contains("hampa"));
    EXPECT_EQ(ini["default"].size(), 1u);
    EXPECT_EQ(ini["default"]["k"], "1");
    auto& sec = ini["sec"];
    EXPECT_EQ(sec["a"], "\"x");
    EXPECT_EQ(sec["b"], "kutip");
    EXPECT_EQ(sec["c"], "nilai");
    EXPECT_EQ(sec["d"], "");
    EXPECT_EQ(sec["e"], "\"x");
    EXPECT_EQ(sec["k"], "baru");
    EXPECT_EQ(ini["kosong"]["f"], "[tanpa tutup");
    EXPECT_EQ(ini[""]["g"], "1=2");
    EXPECT_EQ(ini["spasi"]["h"], "v");
}
