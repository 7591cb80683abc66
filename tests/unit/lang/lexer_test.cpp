// The lexer's rules: kinds, values, lexemes, positions and errors; and how tokens
// are shown and compared.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lang/lexer.hpp"
#include "lang/token.hpp"

using namespace tarvo;

namespace {

// Runs the whole lexer on the source. A failure is recorded with the source and message, and an
// empty vector is returned so the caller's own size checks fail instead of reading a missing
// result.
std::vector<Token> lex(std::string_view source) {
    auto r = Lexer(source).tokenize();
    // r.error() is only read when the result is an error; the ternary keeps the success path from
    // touching it.
    EXPECT_TRUE(r.is_ok()) << "source: " << source << "\nerror: " << (r.is_ok() ? "" : r.error().pesan);
    return r.is_ok() ? r.release_value() : std::vector<Token>{};
}

// The display texts of all tokens but the final Eof, joined by spaces.
std::string shapes(std::string_view source) {
    std::string out;
    auto tokens = lex(source);
    // The i + 1 < size test skips the final Eof. It also stays in range on the empty vector
    // returned after a failure, where subtracting 1 from size would wrap around.
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (i) out += ' ';
        out += token_kind_display(tokens[i]);
    }
    return out;
}

std::string lexemes(std::string_view source) {
    std::string out;
    auto tokens = lex(source);
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (i) out += ' ';
        // The lexeme is the raw spelling, so "&&" appears here as "&&" while its display text is
        // "dan".
        out += tokens[i].lexeme;
    }
    return out;
}

// Line:column of every token, Eof included.
std::string positions(std::string_view source) {
    // Unlike shapes and lexemes, this keeps the Eof token, so the last pair shows where the source
    // ends.
    std::string out;
    for (const Token& t : lex(source)) {
        if (!out.empty()) out += ' ';
        out += std::to_string(t.line) + ":" + std::to_string(t.column);
    }
    return out;
}

// Returns a default SyntaxError when lexing unexpectedly succeeds, so the field checks that follow
// fail rather than touch an absent error.
SyntaxError lex_error(std::string_view source) {
    auto r = Lexer(source).tokenize();
    EXPECT_TRUE(r.is_err()) << "source: " << source;
    return r.is_err() ? r.release_error() : SyntaxError{};
}

Token number_token(double v) {
    Token t;
    t.kind = TokenKind::Number;
    t.number = v;
    return t;
}

}  // namespace

// Every spelling in a row must produce that row's kind. Keyword tokens carry no text and display
// as the kind's own text.
TEST(Lexer, EveryKeywordSpellingGivesItsKind) {
    struct Case {
        const char* spellings;
        TokenKind kind;
    };
    const Case cases[] = {
        {"misal let var buat biar diket biarkan misalkan diketahui", TokenKind::Misal},
        {"tetap konst const tetapkan", TokenKind::Tetap},
        {"fungsi fn def", TokenKind::Fungsi},
        {"kembalikan return", TokenKind::Kembalikan},
        {"jika if", TokenKind::Jika},
        {"kalau elif", TokenKind::Kalau},
        {"lainnya else selain selain_itu jika_tidak", TokenKind::Lainnya},
        {"selama while", TokenKind::Selama},
        {"untuk for", TokenKind::Untuk},
        {"dalam in di", TokenKind::Dalam},
        {"ulang loop", TokenKind::Ulang},
        {"berhenti break", TokenKind::Berhenti},
        {"lanjut continue", TokenKind::Lanjut},
        {"benar true", TokenKind::Benar},
        {"salah false", TokenKind::Salah},
        {"nihil nil null kosong", TokenKind::Nihil},
        {"dan and", TokenKind::Dan},
        {"atau or", TokenKind::Atau},
        {"bukan not tidak", TokenKind::Bukan},
        {"asinkron async", TokenKind::Asinkron},
        {"tunggu_hasil await", TokenKind::TungguHasil},
        {"impor import muat", TokenKind::Impor},
        {"sebagai as", TokenKind::Sebagai},
        {"coba try", TokenKind::Coba},
        {"tangkap catch", TokenKind::Tangkap},
        {"lempar throw", TokenKind::Lempar},
        {"struktur struct kelas class", TokenKind::Struktur},
        {"sifat trait antarmuka interface", TokenKind::Sifat},
        {"terapkan impl implementasi", TokenKind::Terapkan},
        {"enum opsi varian pilihan", TokenKind::Enum},
        {"cocokkan match cocok sesuaikan", TokenKind::Cocokkan},
        {"baru new", TokenKind::Baru},
        {"ini this self", TokenKind::Ini},
        {"eksternal extern", TokenKind::Eksternal},
        {"volatil volatile", TokenKind::Volatil},
        {"pinjam borrow", TokenKind::Pinjam},
        {"mutabel mut", TokenKind::Mutabel},
    };
    size_t spellings = 0;
    for (const Case& c : cases) {
        auto tokens = lex(c.spellings);
        ASSERT_FALSE(tokens.empty());
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].kind, c.kind) << tokens[i].lexeme;
            EXPECT_TRUE(tokens[i].text.empty());
            EXPECT_EQ(token_kind_display(tokens[i]), token_kind_text(c.kind));
            ++spellings;
        }
    }
    // Counting the tokens checked guards the table itself: a row that lost a word would still pass
    // the per-token checks, but the total of 102 would change.
    EXPECT_EQ(spellings, 102u);
}

// Keywords match only the exact whole word in its listed case. Capitalised forms, prefixes, longer
// words and names containing a keyword all lex as identifiers, and so does a lone underscore.
TEST(Lexer, NearKeywordsAreIdentifiers) {
    EXPECT_EQ(shapes("IF If Jika fun function elseif True dike diketa selainnya x_if iff _"),
              "pengenal('IF') pengenal('If') pengenal('Jika') pengenal('fun') pengenal('function') "
              "pengenal('elseif') pengenal('True') pengenal('dike') pengenal('diketa') "
              "pengenal('selainnya') pengenal('x_if') pengenal('iff') pengenal('_')");
}

// Each case gives a source, the display text of its tokens and their lexemes. The lexer takes the
// longest operator it knows and splits anything longer into known pieces: "===" becomes "==" and
// "=", and "..=" becomes ".." and "=". "&&", "||" and "!" share kinds with dan, atau and bukan,
// and "@" takes the kind of "#". "<-" and the bitwise operators come out as identifiers with
// reserved names, while their lexemes stay the operators.
TEST(Lexer, OperatorsAndTheirSplits) {
    struct Case {
        const char* source;
        const char* shapes;
        const char* lexemes;
    };
    const Case cases[] = {
        {"+ - * / % ^ & = ( ) { } [ ] , : . ; ?", "+ - * / % ^ & = ( ) { } [ ] , : . ; ?",
         "+ - * / % ^ & = ( ) { } [ ] , : . ; ?"},
        {"+= -= *= /= == != <= >= => ..", "+= -= *= /= == != <= >= => ..", "+= -= *= /= == != <= >= => .."},
        {"&& || !", "dan atau bukan", "&& || !"},
        {"# @", "# #", "# @"},
        {"a<-b", "pengenal('a') pengenal('__chan_op__') pengenal('b')", "a <- b"},
        {"<< >> ^^ | ~",
         "pengenal('__shl__') pengenal('__shr__') pengenal('__bitxor__') pengenal('__bitor__') "
         "pengenal('__bitnot__')",
         "<< >> ^^ | ~"},
        {"<<=", "pengenal('__shl__') =", "<< ="},
        {"-> :: ** ... ..=", "- > : : * * .. . .. =", "- > : : * * .. . .. ="},
        {"=== !==", "== = != =", "== = != ="},
        {"|> %=", "pengenal('__bitor__') > % =", "| > % ="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shapes(c.source), c.shapes) << c.source;
        EXPECT_EQ(lexemes(c.source), c.lexemes) << c.source;
    }
}

TEST(Lexer, CommentsAndWhitespaceGiveNoTokens) {
    // A line comment ends at its newline and a block comment may span lines. Neither leaves a
    // token, and tab and carriage return count as whitespace.
    EXPECT_EQ(shapes("a // komentar\nb /* satu\ndua */ c\t\r\n// akhir"),
              "pengenal('a') pengenal('b') pengenal('c')");
    // Columns restart after the newline inside the comment, so b stands at 2:6 and Eof right after
    // it.
    EXPECT_EQ(positions("a /* x\ny */ b"), "1:1 2:6 2:7");
    // Comments do not nest: the first "*/" ends it.
    EXPECT_EQ(shapes("/* /* */ x */"), "pengenal('x') * /");
}

// A large source of few tokens (here one long comment) keeps the token list
// near its own size: asking up front for room as if every few bytes were a
// token took some 26 times the source, enough to fail a source of a gigabyte.
TEST(Lexer, FewTokensInALargeSourceTakeLittleRoom) {
    // Puts 64 MiB of text inside one line comment. The newline ends the comment, so the tokens are
    // x, =, 1, y and Eof.
    const std::string source = "x = 1 // " + std::string(size_t{64} << 20, 'k') + "\ny";
    auto r = Lexer(source).tokenize();
    ASSERT_TRUE(r.is_ok());
    const std::vector<Token>& tokens = r.value();
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[3].lexeme, "y");
    // The bound is twice the source size, so the token list's capacity has to follow the tokens
    // found rather than be reserved from the source length.
    EXPECT_LT(tokens.capacity() * sizeof(Token), 2 * source.size());
}

// Underscores may separate digits, even right after a base prefix, and prefixes take either case.
// The lexeme keeps the source spelling. Values round to the nearest double: 0xFFFFFFFFFFFFFFFF
// (2^64 - 1) becomes 2^64, and 9007199254740993 (2^53 + 1) becomes 2^53. Leading zeros do not
// count against the hex limit. 1e400 overflows to infinity and 1e-400 underflows to zero.
TEST(Lexer, Numbers) {
    struct Case {
        const char* source;
        double value;
    };
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"1.5", 1.5},
        {"1e5", 100000},
        {"2.5E-3", 0.0025},
        {"1e+2", 100},
        {"1_000_000", 1000000},
        {"0x_ff", 255},
        {"0XFF", 255},
        {"0b1010", 10},
        {"0o777", 511},
        {"0xFFFFFFFFFFFFFFFF", 18446744073709551616.0},
        {"0x00000000000000000001", 1},
        {"1e400", std::numeric_limits<double>::infinity()},
        {"1e-400", 0},
        {"0.1", 0.1},
        {"9007199254740993", 9007199254740992.0},
    };
    for (const Case& c : cases) {
        auto tokens = lex(c.source);
        ASSERT_EQ(tokens.size(), 2u) << c.source;
        EXPECT_EQ(tokens[0].kind, TokenKind::Number) << c.source;
        EXPECT_EQ(tokens[0].number, c.value) << c.source;
        EXPECT_EQ(tokens[0].lexeme, c.source);
    }
    // Where a number ends.
    EXPECT_EQ(shapes("1..5"), "angka(1) .. angka(5)");
    EXPECT_EQ(shapes("1.5.2"), "angka(1.5) . angka(2)");
    EXPECT_EQ(shapes("1.x"), "angka(1) . pengenal('x')");
    // An "e" with no digits after it is not an exponent and starts an identifier. Yet "2e-" is an
    // error in the error cases, so a sign after the "e" commits to an exponent.
    EXPECT_EQ(shapes("1e"), "angka(1) pengenal('e')");
    EXPECT_EQ(shapes("1ex"), "angka(1) pengenal('ex')");
    EXPECT_EQ(shapes("3x"), "angka(3) pengenal('x')");
    // A binary literal stops at the first digit outside 0 and 1: "0B102" is 0B10 (2) followed by
    // 2. A leading minus is a separate token.
    EXPECT_EQ(shapes("0B102"), "angka(2) angka(2)");
    EXPECT_EQ(shapes("-1"), "- angka(1)");
    EXPECT_EQ(lexemes("0B102"), "0B10 2");
}

TEST(Lexer, Strings) {
    struct Case {
        const char* source;
        std::string value;
    };
    const Case cases[] = {
        {R"("a\n")", "a\n"},
        {R"("\"\'\\\r\t")", "\"'\\\r\t"},
        {R"("x\0y")", std::string("x\0y", 3)},
        {R"("\q\u0041\{")", R"(\q\u0041\{)"},
        {R"("it's")", "it's"},
        {R"('say "hi"')", "say \"hi\""},
        {"'a'", "a"},
        {"\"satu\ndua\"", "satu\ndua"},
        {"\"a\\\nb\"", "a\\\nb"},
        {"\"héllo ✓\"", "héllo ✓"},
        {R"(r"C:\path\n")", R"(C:\path\n)"},
        {"r\"a\nb\"", "a\nb"},
    };
    for (const Case& c : cases) {
        auto tokens = lex(c.source);
        ASSERT_EQ(tokens.size(), 2u) << c.source;
        EXPECT_EQ(tokens[0].kind, TokenKind::String) << c.source;
        EXPECT_EQ(tokens[0].text, c.value) << c.source;
        EXPECT_EQ(tokens[0].lexeme, c.source);
    }
    // "r" and "f" start a literal only right before the quote.
    EXPECT_EQ(shapes("r x rf\"a\""), "pengenal('r') pengenal('x') pengenal('rf') teks(\"a\")");
}

// A format string keeps its body undecoded behind kFormatStringMarker. Quotes inside braces do not
// end it, and braces pass through even when unmatched. Escaped braces become doubled ({{ and }}),
// \n decodes and unknown escapes keep their backslash. F works like f.
TEST(Lexer, FormatStringsCarryTheMarkerAndTheBodyAsWritten) {
    struct Case {
        const char* source;
        std::string body;
    };
    const Case cases[] = {
        {R"(f"a{x}b")", "a{x}b"},
        {R"(F'a{x}')", "a{x}"},
        {R"(f"{m["k"]}")", R"({m["k"]})"},
        {R"(f"{{}}")", "{{}}"},
        {R"(f"}")", "}"},
        {R"(f"{ {a} }")", "{ {a} }"},
        {R"(f"\{x\}\n\q")", "{{x}}\n\\q"},
        {"f\"{a\nb}\"", "{a\nb}"},
    };
    for (const Case& c : cases) {
        auto tokens = lex(c.source);
        ASSERT_EQ(tokens.size(), 2u) << c.source;
        EXPECT_EQ(tokens[0].kind, TokenKind::String) << c.source;
        EXPECT_EQ(tokens[0].text, std::string(kFormatStringMarker) + c.body) << c.source;
        EXPECT_EQ(tokens[0].lexeme, c.source);
    }
    // Pins the marker's exact bytes, so any change to it shows up here.
    EXPECT_EQ(kFormatStringMarker, std::string("\x01") + "FSTR:");
}

TEST(Lexer, QuotedNamesOnlyWhereNamesStand) {
    // In these cases, a quote followed by a name lexes as one identifier that keeps its quote.
    // This happens after "<", "&" or a comma, and at the start before ":"; the lexeme is "'a".
    EXPECT_EQ(shapes("<'a>"), "< pengenal(''a') >");
    EXPECT_EQ(shapes("&'b x"), "& pengenal(''b') pengenal('x')");
    EXPECT_EQ(shapes("f<'a, 'b>"), "pengenal('f') < pengenal(''a') , pengenal(''b') >");
    EXPECT_EQ(shapes("'a: x"), "pengenal(''a') : pengenal('x')");
    EXPECT_EQ(lexemes("<'a>"), "< 'a >");
    // A closing quote right after the name makes it a string, whatever stands around.
    EXPECT_EQ(shapes("<'a'>"), "< teks(\"a\") >");
    EXPECT_EQ(shapes("x 'ab cd'"), "pengenal('x') teks(\"ab cd\")");
}

TEST(Lexer, DollarNames) {
    // A "$" before a word keeps a keyword's kind and an identifier's name, and neither lexeme
    // includes the "$". Each token's column is that of its "$" (3 and 9). A "$" not followed by a
    // name is an error in the error cases.
    auto tokens = lex("x $jika $nama");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1].kind, TokenKind::Jika);
    EXPECT_EQ(tokens[1].lexeme, "jika");
    EXPECT_EQ(tokens[1].column, 3u);
    EXPECT_EQ(tokens[2].kind, TokenKind::Identifier);
    EXPECT_EQ(tokens[2].text, "nama");
    EXPECT_EQ(tokens[2].lexeme, "nama");
    EXPECT_EQ(tokens[2].column, 9u);
}

TEST(Lexer, UnicodeIdentifiers) {
    // Identifiers may hold non-ASCII letters and characters such as the superscript two.
    EXPECT_EQ(shapes("café x²  π ñandú"), "pengenal('café') pengenal('x²') pengenal('π') pengenal('ñandú')");
    // Columns count characters, not bytes.
    EXPECT_EQ(positions("é = ü"), "1:1 1:3 1:5 1:6");
    // The string "ééé" takes five columns with its quotes, so x is at column 7 even though the
    // literal is eight bytes long.
    EXPECT_EQ(positions("\"ééé\" x"), "1:1 1:7 1:8");
}

TEST(Lexer, Positions) {
    struct Case {
        const char* source;
        const char* positions;
    };
    // An empty source still yields Eof at 1:1, a tab counts as one column, and "\r\n" is one line
    // break. Tokens are not always in position order: in the multi-line case the string reports
    // 5:7 while the "+" after it is at 5:4.
    const Case cases[] = {
        {"", "1:1"},
        {"x", "1:1 1:2"},
        {"x\n", "1:1 2:1"},
        {"\tx", "1:2 1:3"},
        {"a\r\nb", "1:1 2:1 2:2"},
        {"ab cd\n  ef", "1:1 1:4 2:3 2:5"},
        // A literal spanning lines ends on the line of its closing quote, at the
        // column of its opening character.
        {"\n\n  x = \"a\nb\nc\" + y", "3:3 3:5 5:7 5:4 5:6 5:7"},
        {"r\"a\nb\" z", "2:1 2:4 2:5"},
        {"f'{\n}' z", "2:1 2:4 2:5"},
        {"// akhir", "1:9"},
        {"x /* a\nbc */", "1:1 2:6"},
    };
    for (const Case& c : cases) EXPECT_EQ(positions(c.source), c.positions) << c.source;
}

// Each error gives a message and the line and column where the offending character or unclosed
// construct begins. A no-break space and a byte-order mark are not whitespace, and an invalid byte
// is shown as U+FFFD. Unclosed comments and literals point to their opening, even across lines.
// Number errors print the base prefix in lower case and the digits without underscores. A hex
// value past 64 bits fails, while 0xFFFFFFFFFFFFFFFF is accepted.
TEST(Lexer, Errors) {
    struct Case {
        const char* source;
        const char* message;
        uint64_t line;
        uint64_t column;
    };
    const Case cases[] = {
        {"x ` y", "Karakter tidak dikenal: '`'", 1, 3},
        {"\n $1", "Karakter tidak dikenal: '$'", 2, 2},
        {"$", "Karakter tidak dikenal: '$'", 1, 1},
        {"a\xc2\xa0" "b", "Karakter tidak dikenal: '\xc2\xa0'", 1, 2},
        {"\xef\xbb\xbfx", "Karakter tidak dikenal: '\xef\xbb\xbf'", 1, 1},
        {"x\x80", "Karakter tidak dikenal: '\xef\xbf\xbd'", 1, 2},
        {"a\n  /* x\n y", "Komentar multibaris tidak ditutup (harus diakhiri '*/')", 2, 3},
        {"/*/", "Komentar multibaris tidak ditutup (harus diakhiri '*/')", 1, 1},
        {"x = \"abc\n\ndef", "Teks string tidak ditutup (harus diakhiri \")", 1, 5},
        {"  'a b", "Teks string tidak ditutup (harus diakhiri ')", 1, 3},
        {"\"abc\\", "Teks string tidak ditutup (harus diakhiri \")", 1, 1},
        {"\n f\"{\"", "Teks f-string tidak ditutup (harus diakhiri \")", 2, 2},
        {"F'x\\", "Teks f-string tidak ditutup (harus diakhiri ')", 1, 1},
        {" r\"abc\n", "Teks raw string (r\"...\") tidak ditutup (harus diakhiri \")", 1, 2},
        {"0b", "Format angka biner tidak valid: 0b", 1, 1},
        {"x 0o_", "Format angka oktal tidak valid: 0o", 1, 3},
        {"0Xg", "Format angka heksadesimal tidak valid: 0x", 1, 1},
        {"0x1_FFFF_FFFF_FFFF_FFFF", "Format angka heksadesimal tidak valid: 0x1FFFFFFFFFFFFFFFF", 1, 1},
        {"2e-", "Angka tidak valid: '2e-'", 1, 1},
        {"\n  1_0e+x", "Angka tidak valid: '10e+'", 2, 3},
    };
    for (const Case& c : cases) {
        SyntaxError e = lex_error(c.source);
        EXPECT_EQ(e.pesan, c.message) << c.source;
        EXPECT_EQ(e.baris, c.line) << c.source;
        EXPECT_EQ(e.kolom, c.column) << c.source;
    }
}

// Numbers display in the plain format with no trailing zeros, so 1.50 shows as 1.5 and 1e21 as its
// full digits. Strings display in double quotes without escaping the single quote. "||" displays
// as the keyword atau, and "|" as its reserved identifier.
TEST(Token, DisplayOfValues) {
    auto tokens = lex("nama 1.50 1e21 3 0.25 \"a'b\" x || |");
    ASSERT_EQ(tokens.size(), 10u);
    const char* expected[] = {"pengenal('nama')", "angka(1.5)", "angka(1000000000000000000000)",
                              "angka(3)", "angka(0.25)", "teks(\"a'b\")", "pengenal('x')", "atau",
                              "pengenal('__bitor__')", "<akhir berkas>"};
    for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(token_kind_display(tokens[i]), expected[i]);
    // Non-finite values display as words inside the number form.
    EXPECT_EQ(token_kind_display(number_token(std::numeric_limits<double>::infinity())), "angka(inf)");
}

TEST(Token, FormatNumberPlain) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "-0"},
        {3, "3"},
        {-0.75, "-0.75"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-7, "0.0000001"},
        {123.456, "123.456"},
        {1e21, "1000000000000000000000"},
        {18446744073709551616.0, "18446744073709552000"},
        {1e-5, "0.00001"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_number_plain(c.value), c.text) << c.text;
    // The smallest subnormal prints in full: 323 zeros after the point, then 5.
    EXPECT_EQ(format_number_plain(5e-324), "0." + std::string(323, '0') + "5");
}

// Token equality compares kind and value. Identifiers compare by exact text and strings by text.
// Numbers compare as doubles, so 1 and 1.0 match while 0 and 1 do not.
TEST(Token, KindEquality) {
    auto a = lex("a A a 1 1.0 0 \"s\" \"s\" + +");
    ASSERT_EQ(a.size(), 11u);
    EXPECT_TRUE(token_kind_eq(a[0], a[2]));
    EXPECT_FALSE(token_kind_eq(a[0], a[1]));
    EXPECT_TRUE(token_kind_eq(a[3], a[4]));
    EXPECT_FALSE(token_kind_eq(a[3], a[5]));
    EXPECT_TRUE(token_kind_eq(a[6], a[7]));
    EXPECT_TRUE(token_kind_eq(a[8], a[9]));
    EXPECT_FALSE(token_kind_eq(a[0], a[6]));  // an identifier and a string with other texts
    // Number values compare as doubles do with ==, so 0.0 equals -0.0 and NaN never equals itself.
    EXPECT_TRUE(token_kind_eq(number_token(0.0), number_token(-0.0)));
    EXPECT_FALSE(token_kind_eq(number_token(std::nan("")), number_token(std::nan(""))));
    Token s = a[6];
    s.kind = TokenKind::Identifier;
    EXPECT_FALSE(token_kind_eq(s, a[6]));  // same text, other kind
}

TEST(Token, SpanIsThePosition) {
    auto tokens = lex("\n   x");
    EXPECT_EQ(token_span(tokens[0]), (Span{2, 4}));
}
