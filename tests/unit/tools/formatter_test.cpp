// The formatter: the keyword pass (literals and comments untouched, whole words
// only, the two tables' own directions), the re-indentation and the style names.
#include "tools/formatter.hpp"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Each case gives a source, the target style and the exact text expected from the keyword pass.
struct KeywordCase {
    const char* source;
    FormatStyle style;
    const char* expected;
};

constexpr FormatStyle kEn = FormatStyle::English;
constexpr FormatStyle kId = FormatStyle::Indonesian;

}  // namespace

TEST(FormatKeywords, TranslatesWholeWordsOutsideLiteralsAndComments) {
    // The cases show these rules. Keywords translate both ways, and "def" is accepted for both
    // styles. Matching is case-sensitive. A word after a dot is translated, but a word with
    // letters, underscores or a non-ASCII letter joined to it is not. A leading digit does not
    // join. Text in double- or single-quoted literals, line comments and block comments is
    // skipped, including an escaped quote. An unterminated comment or string leaves the rest of
    // the text untouched.
    const KeywordCase cases[] = {
        {"misal x = benar", kEn, "let x = true"},
        {"misal s = \"jika\" // jika\n", kEn, "let s = \"jika\" // jika\n"},
        {"fn f() { return nil }", kId, "fungsi f() { kembalikan kosong }"},
        {"selain nihil", kEn, "else null"},
        {"else null", kId, "selain_itu kosong"},
        {"def", kEn, "fn"},
        {"def", kId, "fungsi"},
        {"Jika RETURN jika", kEn, "Jika RETURN if"},
        {"daftar.di", kEn, "daftar.in"},
        {"ini_nilai jikalau fungsiku", kEn, "ini_nilai jikalau fungsiku"},
        {"3kali 3jika", kEn, "3kali 3if"},
        {"\"a \\\" jika\" jika", kEn, "\"a \\\" jika\" if"},
        {"'jika' jika", kEn, "'jika' if"},
        {"jika /* jika */ jika", kEn, "if /* jika */ if"},
        {"jika /* jika\n jika", kEn, "if /* jika\n jika"},
        {"/*/ jika */ jika", kEn, "/*/ jika */ if"},
        {"\"tak tertutup jika", kEn, "\"tak tertutup jika"},
        {"a / b jika", kEn, "a / b if"},
        {"ñjika jika\tsalah\r\n", kEn, "ñjika if\tfalse\r\n"},
        {"", kEn, ""},
    };
    for (const KeywordCase& c : cases) EXPECT_EQ(format_normalize_keywords(c.source, c.style), c.expected) << c.source;
}

TEST(FormatSource, IndentsByBracketDepth) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"{\n{\n}\n}", "{\n    {\n    }\n}\n"},
        {"jika a {\nx\n} selain {\ny\n}\n", "jika a {\n    x\n} selain {\n    y\n}\n"},
        {"a {\nb {\nc\n}}\nd\n", "a {\n    b {\n        c\n    }}\nd\n"},
        {"misal s = \"{\"\nx\n", "misal s = \"{\"\n    x\n"},
        {"  a  \n\n   \nb", "a\n\n\nb\n"},
        {"f(\n1\n)\n", "f(\n1\n)\n"},
        {"}\n]\nx\n", "}\n]\nx\n"},
        {"[\n1,\n]\r\n", "[\n    1,\n]\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(format_source(c.source, std::nullopt), c.expected) << c.source;
    // Passing a style also runs the keyword pass before re-indenting.
    EXPECT_EQ(format_source("misal x = benar {\nkembalikan kosong\n}", kEn), "let x = true {\n    return null\n}\n");
}

TEST(FormatStyleName, KnownNamesInAnyCase) {
    // Style names match without regard to case but only exactly, so a trailing space or
    // "indonesian" gives nullopt.
    for (const char* name : {"id", "INDO", "Indonesia", "nusantara"}) EXPECT_EQ(parse_format_style(name), kId) << name;
    for (const char* name : {"en", "Eng", "ENGLISH", "internasional", "international"})
        EXPECT_EQ(parse_format_style(name), kEn) << name;
    for (const char* name : {"", "jawa", "en ", "indonesian"}) EXPECT_EQ(parse_format_style(name), std::nullopt) << name;
}
