/*
 * Builds an office document from parsed Markdown blocks. A first pass only picks the title from
 * the first heading; a second pass visits every block in order with MdToDocx, which appends one or
 * more elements to the same document per block. Paragraphs and list items keep their inline
 * formatting as text runs from parse_inline_runs, while headings have their markup stripped to
 * plain text. Code blocks tagged mermaid become diagrams; other code blocks and quotes become
 * labelled callouts, and all list items sit at level 0.
 */
#include "office/markdown_to_document.hpp"

#include "base/unicode_case.hpp"
#include "office/document_append.hpp"
#include "office/document_operations.hpp"
#include "office/inline_runs.hpp"
#include "office/office_text.hpp"
#include "office/strip_markup.hpp"

namespace tarvo::office {

namespace {

// Runs start from a default InlineFormat, so only the markup in the text itself adds styling.
std::vector<TextRun> md_doc_runs(std::string_view text) { return parse_inline_runs(text, InlineFormat{}); }

// Visitor with one operator per MarkdownBlock alternative; all calls share the `doc` reference, so
// elements land in block order.
struct MdToDocx {
    DocxDocument& doc;

    // The level passes through unclipped, so seven "#" arrive as level 7 for docx_add_heading to
    // handle.
    void operator()(const MdHeading& b) const { docx_add_heading(doc, strip_inline_markup(b.text), b.level); }
    void operator()(const MdParagraph& b) const { docx_add_paragraph_runs(doc, md_doc_runs(b.text)); }
    void operator()(const MdCodeBlock& b) const {
        // The language is trimmed and lowercased before comparing, so " Mermaid " also becomes a
        // diagram.
        if (utf8_to_lower(trim_white_space(b.language)) == "mermaid") {
            docx_add_diagram(doc, b.code);
        } else {
            // The label uses the language uppercased but untrimmed; an empty language gives "KODE
            // ()".
            docx_add_callout(doc, "KODE (" + utf8_to_upper(b.language) + ")", b.code, "#64748b");
        }
    }
    void operator()(const MdBlockQuote& b) const { docx_add_callout(doc, "KUTIPAN", b.text, "#3b82f6"); }
    void operator()(const MdBulletList& b) const {
        for (const std::string& item : b.items) doc.elements.emplace_back(DocxBulletItem{md_doc_runs(item), 0});
    }
    void operator()(const MdNumberedList& b) const {
        for (const MdNumberedItem& item : b.items) {
            // The item's own number is kept rather than renumbered, so a list starting "3." stays
            // at 3.
            doc.elements.emplace_back(DocxNumberedItem{item.number, md_doc_runs(item.text), 0});
        }
    }
    void operator()(const MdTaskList& b) const {
        for (const MdTaskItem& item : b.items) {
            // A task item becomes a bullet whose first run is a bold "[x] " or "[ ] " marker,
            // followed by the item's inline runs.
            TextRun marker = docx_default_run(item.checked ? "[x] " : "[ ] ");
            marker.style.bold = true;
            std::vector<TextRun> runs{std::move(marker)};
            for (TextRun& run : md_doc_runs(item.text)) runs.push_back(std::move(run));
            doc.elements.emplace_back(DocxBulletItem{std::move(runs), 0});
        }
    }
    void operator()(const MdTable& b) const {
        // The header becomes the first row and the body rows follow it; the alignments are copied
        // as they are, with no check against the column count.
        DocxTable table{.rows = {b.header}, .has_header = true, .alignments = b.alignments};
        table.rows.insert(table.rows.end(), b.rows.begin(), b.rows.end());
        doc.elements.emplace_back(std::move(table));
    }
    void operator()(const MdFootnoteDefinition& b) const { docx_add_footnote(doc, b.label, b.text); }
    void operator()(const MdTableOfContents&) const { doc.elements.emplace_back(DocxTableOfContents{}); }
    void operator()(const MdHorizontalRule&) const { doc.elements.emplace_back(DocxDivider{}); }
};

}  // namespace

DocxDocument markdown_to_docx_document(const MarkdownDocument& markdown) {
    std::string title = "Dokumen Markdown";
    for (const MarkdownBlock& block : markdown.blocks) {
        if (const auto* heading = std::get_if<MdHeading>(&block)) {
            title = strip_inline_markup(heading->text);
            break;
        }
    }
    DocxDocument doc = docx_document_new(title);
    // A fresh visitor per block, each holding a reference to the one document being filled.
    for (const MarkdownBlock& block : markdown.blocks) std::visit(MdToDocx{doc}, block);
    return doc;
}

}  // namespace tarvo::office
