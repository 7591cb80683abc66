// Markdown blocks mapped onto a document.
#include <gtest/gtest.h>

#include "office/markdown_to_document.hpp"

using namespace tarvo::office;

namespace {

// An empty input gets the default title and no elements. Otherwise the title is the first
// heading's text with its bold markers removed, even though a later heading is level 1. The twelve
// elements follow block order. The fence language is trimmed and matched without regard to case to
// find Mermaid. Code callouts are titled "KODE (" plus the upper-cased language and ")". Quote
// text and table cells keep their raw Markdown. A task item becomes a bullet whose bold "[x] " run
// is size 11. "[TOC]" in capitals also yields the contents.
TEST(MarkdownToDocument, MapsEveryBlock) {
    const DocxDocument empty = markdown_to_docx_document(markdown_parse_blocks(""));
    EXPECT_EQ(empty.title, "Dokumen Markdown");
    EXPECT_TRUE(empty.elements.empty());

    const DocxDocument doc = markdown_to_docx_document(markdown_parse_blocks(
        "### **Ringkasan**\n# kedua\n```  Mermaid \ngraph\n```\n```sql\nq\n```\n```\nz\n```\n> *k*\n"
        "- [x] selesai\n| **a** |\n|---:|\n[^1]: n\n[TOC]\n---\n3. tiga"));
    EXPECT_EQ(doc.title, "Ringkasan");
    ASSERT_EQ(doc.elements.size(), 12U);
    EXPECT_EQ(std::get<DocxHeading>(doc.elements[0]).level, 3);
    EXPECT_EQ(std::get<DocxHeading>(doc.elements[0]).text, "Ringkasan");
    EXPECT_EQ(std::get<DocxDiagram>(doc.elements[2]).raw_mermaid, "graph");
    const auto& sql = std::get<DocxCallout>(doc.elements[3]);
    EXPECT_EQ(sql.title, "KODE (SQL)");
    EXPECT_EQ(sql.border_color, "#64748b");
    EXPECT_EQ(std::get<DocxCallout>(doc.elements[4]).title, "KODE ()");
    const auto& quote = std::get<DocxCallout>(doc.elements[5]);
    EXPECT_EQ(quote.title, "KUTIPAN");
    EXPECT_EQ(quote.text, "*k*");
    EXPECT_EQ(quote.border_color, "#3b82f6");
    const auto& task = std::get<DocxBulletItem>(doc.elements[6]);
    ASSERT_EQ(task.runs.size(), 2U);
    EXPECT_EQ(task.runs[0].text, "[x] ");
    EXPECT_TRUE(task.runs[0].style.bold);
    EXPECT_EQ(task.runs[0].style.font_size_pt, 11);
    EXPECT_EQ(task.runs[0].style.font_family, "Calibri");
    EXPECT_EQ(task.runs[1].text, "selesai");
    const auto& table = std::get<DocxTable>(doc.elements[7]);
    EXPECT_EQ(table.rows, (std::vector<std::vector<std::string>>{{"**a**"}}));
    EXPECT_TRUE(table.has_header);
    EXPECT_EQ(table.alignments, std::vector<ColumnAlignment>{ColumnAlignment::Right});
    EXPECT_EQ(std::get<DocxFootnote>(doc.elements[8]).label, "1");
    EXPECT_TRUE(std::holds_alternative<DocxTableOfContents>(doc.elements[9]));
    EXPECT_TRUE(std::holds_alternative<DocxDivider>(doc.elements[10]));
    EXPECT_EQ(std::get<DocxNumberedItem>(doc.elements[11]).number, 3U);
}

}  // namespace
