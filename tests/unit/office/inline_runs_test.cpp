// Inline markup runs and the XML escape.
#include <gtest/gtest.h>

#include "office/inline_runs.hpp"

using namespace tarvo::office;

namespace {

// A run written compactly: its text and the flags b, i, u, s, c (code), l (link).
struct Expected {
    std::string text;
    std::string flags;
    // The expected link_url of the run; nullopt when the run carries no link.
    std::optional<std::string> link = std::nullopt;
};

// Every style field of every run is checked against the compact flags. Underline is expected
// exactly on link runs. Courier New and the teal color are expected on code, the blue color on
// links, font size 10 for all, and never right-to-left.
void expect_runs(const std::string& input, const std::vector<Expected>& want) {
    const std::vector<TextRun> runs = parse_inline_runs(input, InlineFormat{});
    // The count is asserted first, so want[k] is never indexed past its end in the loop.
    ASSERT_EQ(runs.size(), want.size()) << input;
    for (size_t k = 0; k < runs.size(); ++k) {
        const TextStyle& st = runs[k].style;
        const std::string& f = want[k].flags;
        const bool code = f.find('c') != std::string::npos;
        const bool link = f.find('l') != std::string::npos;
        EXPECT_EQ(runs[k].text, want[k].text) << input;
        EXPECT_EQ(st.bold, f.find('b') != std::string::npos) << input << " run " << k;
        EXPECT_EQ(st.italic, f.find('i') != std::string::npos) << input << " run " << k;
        EXPECT_EQ(st.underline, link) << input << " run " << k;
        EXPECT_EQ(st.strikethrough, f.find('s') != std::string::npos) << input << " run " << k;
        EXPECT_EQ(st.is_monospace, code) << input << " run " << k;
        EXPECT_EQ(st.font_family, code ? "Courier New" : "Calibri");
        // The link color is tested before the code color, so a run that is both, such as
        // "[`kode`](u)", expects the link blue.
        EXPECT_EQ(st.color_hex, link ? std::optional<std::string>("#0284c7")
                                : code ? std::optional<std::string>("#0f766e")
                                       : std::nullopt)
            << input << " run " << k;
        EXPECT_EQ(st.font_size_pt, 10.0f);
        EXPECT_FALSE(st.is_rtl);
        EXPECT_EQ(st.link_url, want[k].link) << input << " run " << k;
    }
}

}  // namespace

// "****" encloses nothing and yields no runs. A closer preceded by a space ("*x *") or an opener
// followed by one ("* x*") leaves the text plain. Asterisks may emphasize inside a word ("2*3*4").
// Runs nest, so bold wraps an inner italic run.
TEST(InlineRuns, Emphasis) {
    expect_runs("plain text", {{"plain text", ""}});
    expect_runs("a **b** c", {{"a ", ""}, {"b", "b"}, {" c", ""}});
    expect_runs("***x***", {{"x", "bi"}});
    expect_runs("****", {});
    expect_runs("**open", {{"**open", ""}});
    expect_runs("<b>open", {{"<b>open", ""}});
    expect_runs("*x *", {{"*x *", ""}});
    expect_runs("* x*", {{"* x*", ""}});
    expect_runs("2*3*4", {{"2", ""}, {"3", "i"}, {"4", ""}});
    expect_runs("*a**", {{"a*", "i"}});  // the closing "*" is the last one
    expect_runs("~~del~~ __tebal__", {{"del", "s"}, {" ", ""}, {"tebal", "b"}});
    expect_runs("**a *b* c**", {{"a ", "b"}, {"b", "bi"}, {" c", "b"}});
}

// Underscores, unlike asterisks, emphasize only at word edges. In "a_b_ c" the first underscore
// sits inside a word, so nothing is styled. Parentheses count as edges.
TEST(InlineRuns, Underscores) {
    expect_runs("snake_case_name", {{"snake_case_name", ""}});
    expect_runs("_x_", {{"x", "i"}});
    expect_runs("a_b_ c", {{"a_b_ c", ""}});
    expect_runs("(_x_)", {{"(", ""}, {"x", "i"}, {")", ""}});
    expect_runs("_\u00e9_\u00e9", {{"_\u00e9_\u00e9", ""}});  // letters of any script continue a word
}

// Adjacent runs with equal flags come out as one run; the two links expect "ab" carrying "x". A
// label stops at the first "]" not followed by "(". An empty label drops the link. Images become
// "[Gambar]" text, with the label trimmed. Only the exact lower-case tags without attributes are
// recognized, "<u>" is not among them, and a backslash escapes nothing.
TEST(InlineRuns, LinksImagesAndCode) {
    expect_runs("[Beranda](index.html)", {{"Beranda", "l", "index.html"}});
    expect_runs("[a](x)[b](y)", {{"ab", "l", "x"}});
    expect_runs("[**b**](u)", {{"b", "bl", "u"}});
    expect_runs("[a] b](c)", {{"[a] b](c)", ""}});
    expect_runs("[](u)x", {{"x", ""}});
    expect_runs("![ ](pic.png)", {{"[Gambar]", ""}});
    expect_runs("![ Peta ](p.png)", {{"[Gambar: Peta]", ""}});
    expect_runs("**![x](y)**", {{"[Gambar: x]", "b"}});
    expect_runs("``", {});
    expect_runs("`*x*`", {{"*x*", "c"}});
    expect_runs("[`kode`](u)", {{"kode", "cl", "u"}});
    expect_runs("<code>**a**</code> <em>b</em><strong>c</strong><i>d</i>",
                {{"**a**", "c"}, {" ", ""}, {"b", "i"}, {"c", "b"}, {"d", "i"}});
    expect_runs("<b>\u00e9</b>x", {{"\u00e9", "b"}, {"x", ""}});
    expect_runs("<B>x</B>", {{"<B>x</B>", ""}});
    expect_runs("<b class=k>x</b>", {{"<b class=k>x</b>", ""}});
    expect_runs("<u>x</u> a\\*b", {{"<u>x</u> a\\*b", ""}});
    expect_runs("", {});
}

// Long runs of markers that never close stay plain text, and the scan over
// them stays linear: each marker's search for its closer is not repeated.
TEST(InlineRuns, UnclosedMarkersInBulk) {
    // Each unit is repeated to at least 300000 characters. A rescan from every unclosed marker
    // would be on the order of 10^10 steps, and each text must come back as one plain run equal to
    // the input.
    for (const std::string unit : {"[", "[](", "![x]", "*a ", "_a ", "<b>", "<code>"}) {
        std::string text;
        while (text.size() < 300000) text += unit;
        const auto runs = parse_inline_runs(text, InlineFormat{});
        ASSERT_EQ(runs.size(), 1u) << unit;
        EXPECT_EQ(runs[0].text, text) << unit;
    }
    // Closed ones at the end are still found after the unclosed run.
    expect_runs(std::string(1000, '[') + "](u)", {{std::string(999, '['), "l", "u"}});
}

// The caller's underline and link_url reach every run, and bold is layered on top. The link color
// is expected to stay unset, as if it came only from links in the text.
TEST(InlineRuns, CallerFormatIsCarried) {
    InlineFormat format;
    format.underline = true;
    format.link_url = "https://a.id";
    const auto runs = parse_inline_runs("x **y**", format);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].style.underline && runs[1].style.underline && runs[1].style.bold);
    EXPECT_EQ(runs[1].style.link_url, "https://a.id");
    EXPECT_EQ(runs[1].style.color_hex, std::nullopt);
}

// "&" is escaped first, so the "&" inside replacements is not escaped again. An existing entity
// such as "&amp;" is itself re-escaped, and non-ASCII text passes through.
TEST(DocxXmlEscape, FiveCharactersAmpersandFirst) {
    EXPECT_EQ(docx_xml_escape("a<b & 'c'"), "a&lt;b &amp; &apos;c&apos;");
    EXPECT_EQ(docx_xml_escape("&amp;"), "&amp;amp;");
    EXPECT_EQ(docx_xml_escape("\"x\" > \u00e9"), "&quot;x&quot; &gt; \u00e9");
}
