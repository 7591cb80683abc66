// The line rules the diagram parsers share: which lines a parser sees, title
// lines, the quote rules, link splits and the number readers of the charts.
// The parsers themselves are checked through the office probe's JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "office/diagram/diagram_lines.hpp"

using namespace tarvo::office;
using Lines = std::vector<std::string_view>;

TEST(DiagramLines, TrimsAndSkips) {
    // Empty input gives no lines, not one empty line.
    EXPECT_EQ(diagram_lines(""), Lines{});
    // Lines are trimmed of ASCII and Unicode spaces such as U+00A0 and U+3000, and blank lines are
    // dropped. "%%" drops a line only when it begins the trimmed text, so "c %%" stays.
    EXPECT_EQ(diagram_lines("a\r\n\r\n  %% c\n\u00a0b\u3000\t\n%%x\n c %%"), (Lines{"a", "b", "c %%"}));
    EXPECT_EQ(diagram_lines("\r\n \u2028\n"), Lines{});

    // With no header line the result is nullopt, unlike a header with nothing below it, which
    // gives an empty list.
    EXPECT_EQ(diagram_body_lines("x\ny --> z\n", "graph"), std::nullopt);
    // Lines before the first header are skipped. The header matches by prefix after trimming, so
    // "graphTD" counts, and the later "graph LR" header line is dropped too.
    EXPECT_EQ(diagram_body_lines("x\n graphTD\na\ngraph LR\nb", "graph"), (Lines{"a", "b"}));
    EXPECT_EQ(diagram_body_lines("pie", "pie"), Lines{});
}

TEST(DiagramLines, Titles) {
    const struct {
        const char* line;
        bool chart_quotes;
        std::optional<std::string> title;
    } cases[] = {
        {"title: Flow", false, "Flow"},
        {"title Flow", false, "Flow"},
        {"title:title: **Flow**", false, "Flow"},
        {"title title X", false, "title X"},
        {"title:", false, ""},
        {"titleX", false, std::nullopt},
        {"title\tX", false, std::nullopt},
        {"Title: X", false, std::nullopt},
        {"x title: X", false, std::nullopt},
        {"title \"'Q1'\"", false, "\"'Q1'\""},
        {"title \"'Q1'\"", true, "Q1"},
        {"title '\"Q1\"'", true, "\"Q1\""},
    };
    // The keyword must be lowercase, start the line and be followed by a colon or a space. With
    // chart_quotes an outer double-quote pair comes off, then a single-quote pair inside it; outer
    // single quotes leave the inner double quotes.
    for (const auto& c : cases) EXPECT_EQ(diagram_title(c.line, c.chart_quotes), c.title) << c.line;
}

TEST(DiagramLines, QuotesAndSplits) {
    // trim_quotes drops every quote at both ends and keeps inner ones. strip_quote_pair removes
    // one outer pair only, and leaves shorter or unclosed text as it is.
    EXPECT_EQ(trim_quotes("\"\"a \"b\"\""), "a \"b");
    EXPECT_EQ(trim_quotes("\"\"\""), "");
    EXPECT_EQ(strip_quote_pair("\"\"a\"\""), "\"a\"");
    EXPECT_EQ(strip_quote_pair("\"\""), "");
    EXPECT_EQ(strip_quote_pair("\""), "\"");
    EXPECT_EQ(strip_quote_pair("\"a"), "\"a");
    EXPECT_EQ(trim_chart_quotes("\"'a'\""), "a");
    EXPECT_EQ(trim_chart_quotes("'\"a\"'"), "\"a\"");
    EXPECT_EQ(strip_leading_repeats("titletitle:x", "title"), ":x");

    using Pieces = std::optional<std::pair<std::string_view, std::string_view>>;
    // Only the first two pieces come back, with their spaces kept. With a single separator the
    // second piece is empty.
    EXPECT_EQ(first_two_pieces("A --> B --> C", "-->"), (Pieces{{"A ", " B "}}));
    EXPECT_EQ(first_two_pieces("A -->", "-->"), (Pieces{{"A ", ""}}));
    EXPECT_EQ(first_two_pieces("A ->> B", "-->"), std::nullopt);
    EXPECT_EQ(split_first("a: b: c", ":"), (Pieces{{"a", " b: c"}}));
}

TEST(DiagramLines, DecimalReaders) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        std::optional<double> value;
    } f64_cases[] = {
        {"386", 386},    {"85.5", 85.5}, {"+5", 5},     {"-1", -1},      {".5", 0.5},      {"5.", 5},
        {"1e3", 1000},   {"2E-1", 0.2},  {"-0", 0},     {"1e999", inf},  {"-1e999", -inf}, {"1e-999", 0},
        {"", {}},        {"+", {}},      {"-", {}},     {".", {}},       {"abc", {}},      {"12%", {}},
        {"1,000", {}},   {"3 kg", {}},   {" 3", {}},    {"3 ", {}},      {"1e", {}},       {"+-5", {}},
        {"inf", {}},     {"-inf", {}},   {"nan", {}},   {"infinity", {}}, {"0x10", {}},    {"1_000", {}},
    };
    // Out-of-range values saturate to infinity or zero instead of failing. Spaces, separators,
    // suffixes, hex and the words inf and nan all fail.
    for (const auto& c : f64_cases) EXPECT_EQ(read_decimal_f64(c.text), c.value) << c.text;

    EXPECT_EQ(read_decimal_f32("0.1"), 0.1f);
    EXPECT_EQ(read_decimal_f32("1e38"), 1e38f);
    // 1e39 is beyond the float maximum of about 3.4e38, so it saturates to float infinity.
    EXPECT_EQ(read_decimal_f32("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(read_decimal_f32("1e-60"), 0.0f);
    EXPECT_EQ(read_decimal_f32("nan"), std::nullopt);
}
