// The sanitiser, the width table, WinAnsi, hex colours and the two wrappers.
#include <gtest/gtest.h>

#include "office/pdf_text.hpp"

using namespace tarvo::office;

TEST(PdfSanitiser, ReplacesSymbolsAndKeepsWhatWinAnsiShows) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a \u2705 b", "a [OK]  b"},                 // the tag's own space and the text's
        {"\u26A0\uFE0F!", "[WARN] !"},               // the warning sign swallows FE0F
        {"\u2705\uFE0F", "[OK]  "},                  // the check mark does not
        {"\U0001F1EE\U0001F1E9 RI", "[ID]  RI"},     // the flag of I and D
        {"\U0001F1EEx", "x"},                        // a lone I leaves nothing
        {"\U0001F1EE", ""},
        {"\U0001F1E9", " "},                         // a lone D is unlisted
        {"\u00e9\u00f1 \u00b1 \u00b5 \u00d7 \u00f7", "\u00e9\u00f1 +/- u x /"},
        {"\t|\r\n", "    | \n"},
        {"a\u2013b\u2014c", "a - b - c"},
        {"\u2018x\u2019 \u201cy\u201d \u2026", "'x' \"y\" ..."},
        {"\u2190 \u2192 \u2194 \u21D2 \u2260 \u2264 \u2265", "<- -> <-> => != <= >="},
        {"\u2022", "\u2022"},
        {"\U0001F680\U0001F9EA\U0001F6E1\uFE0F", "[SPRINT] [TEST] [SEC] "},
        {"\u0416 \U0001F600", "   "},                // Cyrillic and an unlisted emoji
        // WinAnsi's extra characters stay for the writer to encode.
        {"\u20ac \u0160 \u0152 \u2122 \u0192 \u02dc \u0178", "\u20ac \u0160 \u0152 \u2122 \u0192 \u02dc \u0178"},
    };
    for (const auto& c : cases) EXPECT_EQ(pdf_replace_symbols_with_tags(c.in), c.out) << c.in;
}

TEST(PdfWidths, TableBoldAndMonospace) {
    EXPECT_FLOAT_EQ(pdf_measure_text_width("Hi", 10, false, false), 9.75f);
    EXPECT_FLOAT_EQ(pdf_measure_text_width("Hi", 10, true, false), 9.75f * 1.08f);
    EXPECT_FLOAT_EQ(pdf_measure_text_width("Hi", 10, false, true), 12.0f);
    EXPECT_FLOAT_EQ(pdf_measure_text_width("Hi", 10, true, true), 12.0f);
    EXPECT_EQ(pdf_measure_text_width("", 10, false, false), 0.0f);
    const struct {
        char32_t c;
        float em;
    } cases[] = {{'i', 0.23f},  {' ', 0.285f}, {'f', 0.345f},   {'"', 0.365f}, {0x2022, 0.4f}, {'k', 0.515f},
                 {U'\u00e9', 0.575f}, {'~', 0.6f}, {'T', 0.63f}, {'A', 0.685f}, {'w', 0.745f}, {'Q', 0.8f},
                 {'m', 0.86f},  {'%', 0.915f}, {'W', 0.97f},  {'@', 1.045f}, {0x7F, 0.575f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(pdf_char_width_em(c.c, false), c.em) << static_cast<int>(c.c);
    EXPECT_FLOAT_EQ(pdf_char_width_em(' ', true), 0.3078f);
}

TEST(PdfWinAnsi, EncodesAndDecodesTheSameTable) {
    EXPECT_EQ(winansi_encode(U'\u00e9'), 0xE9);
    EXPECT_EQ(winansi_encode(U'\u00a0'), 0xA0);
    EXPECT_EQ(winansi_encode(U'\u20ac'), 0x80);
    EXPECT_EQ(winansi_encode(U'\u2022'), 0x95);
    EXPECT_EQ(winansi_encode(U'\u0178'), 0x9F);
    EXPECT_EQ(winansi_encode(0x81), std::nullopt);
    EXPECT_EQ(winansi_encode(0x0416), std::nullopt);
    int assigned = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char32_t c = winansi_decode(static_cast<uint8_t>(b));
        if (const auto back = winansi_encode(c)) {
            EXPECT_EQ(*back, b);
            ++assigned;
        }
    }
    EXPECT_EQ(assigned, 27 + 96);
    EXPECT_EQ(winansi_decode(0x8D), 0x8Du);
}

TEST(PdfHexColor, ThreeAndSixDigits) {
    EXPECT_EQ(pdf_parse_hex_color("fff"), (PdfRgb{1, 1, 1}));
    EXPECT_EQ(pdf_parse_hex_color("##000000"), (PdfRgb{0, 0, 0}));
    EXPECT_EQ(pdf_parse_hex_color("#ff8000"), (PdfRgb{1, 128.0f / 255.0f, 0}));
    EXPECT_EQ(pdf_parse_hex_color("#F0a"), (PdfRgb{1, 0, 10.0f / 15.0f}));
    for (const char* bad : {"ffff", "ggg", "#12345g", "", "a\u00e9"}) EXPECT_EQ(pdf_parse_hex_color(bad), std::nullopt) << bad;
}

TEST(PdfWrapText, LinesWordsAndBreaks) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(pdf_wrap_text_lines("", 100, 10, false), Lines{""});
    EXPECT_EQ(pdf_wrap_text_lines("a\n\nb", 100, 10, false), (Lines{"a", "", "b"}));
    EXPECT_EQ(pdf_wrap_text_lines("a\n", 100, 10, false), (Lines{"a", ""}));
    EXPECT_EQ(pdf_wrap_text_lines("  satu   dua  ", 100, 10, false), Lines{"satu dua"});
    // "aa aa": 5.75 + 2.85 + 11.5 = 20.1 fits exactly at 20.1 and not below.
    EXPECT_EQ(pdf_wrap_text_lines("a aa", 5.75f + 2.85f + 11.5f, 10, false), Lines{"a aa"});
    EXPECT_EQ(pdf_wrap_text_lines("a aa", 20.0f, 10, false), (Lines{"a", "aa"}));
    // A word wider than the line is cut; its last piece goes on with the next word.
    EXPECT_EQ(pdf_wrap_text_lines("x aaaaa b", 23.0f, 10, false), (Lines{"x", "aaaa", "a b"}));
    // A character wider than the line still gets a line of its own.
    EXPECT_EQ(pdf_wrap_text_lines("WW", 5, 10, false), (Lines{"W", "W"}));
    // Bold widths and the bold space.
    EXPECT_EQ(pdf_wrap_text_lines("a a", 5.75f * 1.08f * 2 + 3.078f, 10, true), Lines{"a a"});
    EXPECT_EQ(pdf_wrap_text_lines("a a", 5.75f * 2 + 3.0f, 10, true), (Lines{"a", "a"}));
    // Sanitised first: the tab and the check mark.
    EXPECT_EQ(pdf_wrap_text_lines("\t\u2705 ok", 500, 10, false), Lines{"[OK] ok"});
}

namespace {

TextRun run(std::string text, bool bold = false) {
    TextRun r{std::move(text), {}};
    r.style.bold = bold;
    return r;
}

constexpr PdfRgb kGrey = {0.5f, 0.5f, 0.5f};

}  // namespace

TEST(PdfWrapRich, RunsToSegments) {
    EXPECT_TRUE(pdf_wrap_rich_text({}, 100, 9, kGrey).empty());
    EXPECT_TRUE(pdf_wrap_rich_text({run(""), run("")}, 100, 9, kGrey).empty());

    auto one = pdf_wrap_rich_text({run("satu "), run("dua")}, 500, 9, kGrey);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(one[0].size(), 1u);
    EXPECT_EQ(one[0][0].text, "satu dua");
    EXPECT_EQ(one[0][0].color_rgb, kGrey);
    EXPECT_EQ(one[0][0].font_size, 9.0f);

    auto glued = pdf_wrap_rich_text({run("sa"), run("tu")}, 500, 9, kGrey);
    EXPECT_EQ(glued[0][0].text, "satu");

    auto three = pdf_wrap_rich_text({run("a "), run("b", true), run(" c")}, 500, 9, kGrey);
    ASSERT_EQ(three.size(), 1u);
    ASSERT_EQ(three[0].size(), 3u);
    EXPECT_EQ(three[0][0].text, "a");
    EXPECT_EQ(three[0][1].text, " b");
    EXPECT_TRUE(three[0][1].bold);
    EXPECT_EQ(three[0][2].text, " c");

    // A bold run that goes on in a plain one is two segments without a space.
    auto split_word = pdf_wrap_rich_text({run("Te", true), run("bal")}, 500, 9, kGrey);
    ASSERT_EQ(split_word[0].size(), 2u);
    EXPECT_EQ(split_word[0][1].text, "bal");

    // A run of white space alone still separates its neighbours.
    auto spaced = pdf_wrap_rich_text({run("a"), run("  "), run("b")}, 500, 9, kGrey);
    EXPECT_EQ(spaced[0][0].text, "a b");
}

TEST(PdfWrapRich, StyleOfARun) {
    const auto size_of = [](float pt) {
        TextRun r = run("x");
        r.style.font_size_pt = pt;
        return pdf_wrap_rich_text({r}, 500, 9, kGrey)[0][0].font_size;
    };
    EXPECT_EQ(size_of(11), 9.0f);
    EXPECT_EQ(size_of(10), 9.0f);
    EXPECT_EQ(size_of(0), 9.0f);
    EXPECT_EQ(size_of(-3), 9.0f);
    EXPECT_EQ(size_of(14), 14.0f);

    for (const char* family : {"Courier New", "Consolas", "MyCourier"}) {
        TextRun r = run("abc");
        r.style.font_family = family;
        const auto lines = pdf_wrap_rich_text({r}, 500, 10, kGrey);
        EXPECT_TRUE(lines[0][0].monospace) << family;
    }
    TextRun coloured = run("x");
    coloured.style.color_hex = "#zz0000";
    EXPECT_EQ(pdf_wrap_rich_text({coloured}, 500, 9, kGrey)[0][0].color_rgb, kGrey);
    coloured.style.color_hex = "ff0000";
    coloured.style.link_url = "https://contoh.id";
    coloured.style.underline = true;
    const auto seg = pdf_wrap_rich_text({coloured}, 500, 9, kGrey)[0][0];
    EXPECT_EQ(seg.color_rgb, (PdfRgb{1, 0, 0}));
    EXPECT_EQ(seg.link_url, "https://contoh.id");
    EXPECT_TRUE(seg.underline);
}

TEST(PdfWrapRich, BreaksLinesAndCutsLongWords) {
    // Monospace 10 pt: 6 points a character.
    TextRun code = run("abcdefgh ij");
    code.style.is_monospace = true;
    const auto lines = pdf_wrap_rich_text({code}, 30, 10, kGrey);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0][0].text, "abcde");
    // The last piece of the cut word is the line "ij" would join: 18 + 6 + 12 > 30.
    EXPECT_EQ(lines[1][0].text, "fgh");
    EXPECT_EQ(lines[2][0].text, "ij");
    const auto more = pdf_wrap_rich_text({code}, 36, 10, kGrey);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0][0].text, "abcdef");
    EXPECT_EQ(more[1][0].text, "gh ij");
    // A word that does not fit starts a line without its leading space.
    const auto wrapped = pdf_wrap_rich_text({run("aaaa bbbb")}, 25, 10, kGrey);
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_EQ(wrapped[1][0].text, "bbbb");
}
