// Colouring and wrapping of code listing lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "office/code_listing.hpp"

using namespace tarvo::office;

namespace {

// Keeps just the segment texts, in order, so token boundaries can be compared without the styling
// fields.
std::vector<std::string> code_test_texts(const std::vector<RichTextSegment>& segs) {
    std::vector<std::string> out;
    for (const auto& s : segs) out.push_back(s.text);
    return out;
}

}  // namespace

// The rows cover several edge cases. An escaped quote stays inside its string, and a hash comment
// runs to the end of the line. A minus joins a digit only when the digit follows it directly. The
// 0x forms and a doubled dot stay whole as one token, while an exponent is split off. The slashes
// of a URL open a comment, an unclosed string runs on to the end, and a non-ASCII letter continues
// a name.
TEST(CodeHighlight, TokensOfTheEdgeCases) {
    const struct {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {"x = 'it\\'s' # note", {"x", " ", "=", " ", "'it\\'s'", " ", "# note"}},
        {"i--", {"i", "--"}},
        {"a-1", {"a", "-1"}},
        {"a - 1", {"a", " ", "-", " ", "1"}},
        {"0x1F_ff", {"0x1F_ff"}},
        {"0x", {"0x"}},
        {"3.14.15", {"3.14.15"}},
        {"1e5", {"1", "e5"}},
        {"https://contoh.id/a b", {"https", ":", "//contoh.id/a b"}},
        {"\"tak tertutup \\\" x", {"\"tak tertutup \\\" x"}},
        {"caf\u00e9_2 \u00b2", {"caf\u00e9_2", " ", "\u00b2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(code_test_texts(code_highlight_line(c.line, 8.5f)), c.tokens) << c.line;
}

TEST(CodeHighlight, ClassesGiveColourAndFlags) {
    const auto segs = code_highlight_line("x = 'it\\'s' # note", 8.5f);
    // Index 4 is the quoted string, 6 the comment and 2 the equals sign.
    ASSERT_EQ(segs.size(), 7u);
    for (const auto& s : segs) {
        EXPECT_TRUE(s.monospace);
        EXPECT_FALSE(s.underline);
        EXPECT_FALSE(s.link_url);
        EXPECT_EQ(s.font_size, 8.5f);
    }
    EXPECT_EQ(segs[4].color_rgb, (PdfRgb{0.12f, 0.55f, 0.25f}));
    EXPECT_TRUE(segs[6].italic);
    EXPECT_EQ(segs[6].color_rgb, (PdfRgb{0.45f, 0.52f, 0.6f}));
    EXPECT_EQ(segs[2].color_rgb, (PdfRgb{0.35f, 0.4f, 0.5f}));

    // Matching is case-sensitive, so lowercase string and none get the plain unbolded colour.
    const struct {
        const char* word;
        PdfRgb color;
        bool bold;
    } words[] = {
        {"SELECT", {0.1f, 0.35f, 0.85f}, true},  {"Jika", {0.1f, 0.35f, 0.85f}, true},
        {"NULL", {0.1f, 0.35f, 0.85f}, true},    {"String", {0.05f, 0.55f, 0.55f}, true},
        {"None", {0.05f, 0.55f, 0.55f}, true},   {"string", {0.15f, 0.2f, 0.25f}, false},
        {"none", {0.15f, 0.2f, 0.25f}, false},   {"42", {0.78f, 0.38f, 0.08f}, false},
    };
    for (const auto& w : words) {
        const auto one = code_highlight_line(w.word, 8.5f);
        ASSERT_EQ(one.size(), 1u) << w.word;
        EXPECT_EQ(one[0].color_rgb, w.color) << w.word;
        EXPECT_EQ(one[0].bold, w.bold) << w.word;
    }
}

TEST(CodeWrap, GreedyWholeSegments) {
    // No segments still yield one line, and that line is empty.
    const auto empty = code_wrap_segments({}, 456);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].empty());

    // Monospace 10 pt: 6 points a character.
    const auto lines = code_wrap_segments(code_highlight_line("aaaa bbbbbbbbbbbbbbbbbbbb c", 10), 30);
    // At 6 points a character, width 30 holds five. The word aaaa plus the space fill it exactly.
    // The 120-point word is never split and stands alone, and the space and c share the last line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(code_test_texts(lines[0]), (std::vector<std::string>{"aaaa", " "}));
    EXPECT_EQ(code_test_texts(lines[1]), (std::vector<std::string>{"bbbbbbbbbbbbbbbbbbbb"}));
    EXPECT_EQ(code_test_texts(lines[2]), (std::vector<std::string>{" ", "c"}));

    // Exactly full is not over.
    EXPECT_EQ(code_wrap_segments(code_highlight_line("ab cd", 10), 30).size(), 1u);
}
