// The Markdown dialect: block rules, numbered items and the HTML page.
#include <gtest/gtest.h>

#include "office/markdown.hpp"

using namespace tarvo::office;

namespace {

// md_body cuts off the wrapper div's opening line and closing tag, so each case compares only the
// HTML of the blocks.
std::string md_page(const std::string& md) { return markdown_render_html_page(markdown_parse_blocks(md)); }
std::string md_body(const std::string& md) {
    const std::string p = md_page(md);
    const std::string head = "<div class='tarvo-markdown'>\n";
    return p.substr(head.size(), p.size() - head.size() - std::string("</div>\n").size());
}

// The cases pin several rules. A heading needs no space after "#" and has no level cap, so seven
// marks give h7. Each line is its own paragraph. Only "---" and "***" are rules. A fence closes
// even with trailing text and runs to the end when unclosed. A blank line or a task item starts a
// new list, and "- [ ]" with no text stays a plain item. Empty table cells ("||") are dropped, and
// a column without an alignment entry is left-aligned. Text is escaped and CRLF is accepted.
TEST(Markdown, BlockRulesRenderAsThePage) {
    const struct {
        std::string md;
        std::string html;
    } cases[] = {
        {"", ""},
        {"#Judul\n####### tujuh", "<h1>Judul</h1>\n<h7>tujuh</h7>\n"},
        {"satu\ndua", "<p>satu</p>\n<p>dua</p>\n"},
        {"---\n-----\n***", "<hr />\n<p>-----</p>\n<hr />\n"},
        {"[[toc]]", "<nav class='table-of-contents'><div class='toc-title'>Daftar Isi</div></nav>\n"},
        {"```\na\n  b\n``` akhir\nc", "<pre><code class='language-'>a\n  b</code></pre>\n<p>c</p>\n"},
        {"```sql\nx\ny", "<pre><code class='language-sql'>x\ny</code></pre>\n"},
        {">> kutip \"a\"", "<blockquote>kutip &quot;a&quot;</blockquote>\n"},
        {"- a\n\n- b", "<ul>\n  <li>a</li>\n</ul>\n<ul>\n  <li>b</li>\n</ul>\n"},
        {"- a\n- [x] b\n- [ ]", "<ul>\n  <li>a</li>\n</ul>\n<ul class='task-list'>\n  <li><input type='checkbox' "
                                "checked disabled/> b</li>\n</ul>\n<ul>\n  <li>[ ]</li>\n</ul>\n"},
        {"5. lima\n7. tujuh\n8.delapan", "<ol>\n  <li>lima</li>\n  <li>tujuh</li>\n</ol>\n<p>8.delapan</p>\n"},
        {"| a || b | c |\n|:---:|---:\n| 1 | 2\nx",
         "<table><thead><tr>\n  <th style='text-align: center;'>a</th>\n  <th style='text-align: right;'>b</th>\n"
         "  <th style='text-align: left;'>c</th>\n</tr></thead><tbody>\n<tr>\n  <td style='text-align: "
         "center;'>1</td>\n  <td style='text-align: right;'>2</td>\n</tr>\n</tbody></table>\n<p>x</p>\n"},
        {"[^a'b]: catatan", "<div class='footnote-def' id='fn-a&#39;b'><sup>[a'b]</sup> catatan</div>\n"},
        {"**[t](u)** dan [t](u)",
         "<p><span style=\"color: #0284c7;\"><strong>t</strong></span> dan <span style=\"color: "
         "#0284c7;\"><u>t</u></span></p>\n"},
        {"a < b & \"c\"\r\n", "<p>a &lt; b &amp; &quot;c&quot;</p>\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(md_body(c.md), c.html) << c.md;
    EXPECT_EQ(md_page(""), "<div class='tarvo-markdown'>\n</div>\n");
}

// The number is kept and the text trimmed. A number missing a following space, missing entirely,
// made of letters or too large for its type is rejected. A one-entry alignment row still yields
// three Left alignments for the three header cells, and no body rows.
TEST(Markdown, NumberedItemsAndTableAlignments) {
    EXPECT_EQ(markdown_parse_numbered_item("12. dua belas")->number, 12U);
    EXPECT_EQ(markdown_parse_numbered_item("3.  tiga ")->text, "tiga");
    for (const char* no : {"3.tiga", ". x", "x. y", "99999999999999999999. besar"}) {
        EXPECT_FALSE(markdown_parse_numbered_item(no).has_value()) << no;
    }
    const MarkdownDocument doc = markdown_parse_blocks("| a | b | c |\n| :--- |");
    const auto& table = std::get<MdTable>(doc.blocks.at(0));
    EXPECT_EQ(table.alignments, (std::vector<ColumnAlignment>(3, ColumnAlignment::Left)));
    EXPECT_TRUE(table.rows.empty());
}

}  // namespace
