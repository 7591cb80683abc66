/*
 * Converts a DocDslDocument into the word processor's DocxDocument. The title, author and
 * institution go onto a new document, DocxElementMapper maps each element in order through
 * std::visit, and the footnotes are added last by their labels.
 */
#include "office/dsl/doc_dsl_docx.hpp"

#include <algorithm>

#include "office/document_append.hpp"
#include "office/document_operations.hpp"

namespace tarvo::office {

namespace {

struct DocxElementMapper {
    DocxDocument& out;

    void operator()(const DocDslHeading& heading) const { docx_add_heading(out, heading.text, heading.level); }
    // Only the four style flags are carried over; the math and footnote fields are dropped. Math
    // runs therefore arrive as plain text with their dollar signs, and footnote references arrive
    // as their "[n]" text.
    void operator()(const DocDslParagraph& paragraph) const {
        DocxParagraph mapped;
        for (const DocDslRun& source : paragraph.runs) {
            TextRun run = docx_default_run(source.text);
            run.style.bold = source.bold;
            run.style.italic = source.italic;
            run.style.underline = source.underline;
            run.style.is_monospace = source.code;
            mapped.runs.push_back(std::move(run));
        }
        mapped.align = paragraph.align;
        out.elements.emplace_back(std::move(mapped));
    }
    void operator()(const DocDslTable& table) const {
        DocxTable mapped;
        // Column names become the first row, marked as the header; a table with no columns gets no
        // header row.
        if (!table.columns.empty()) {
            mapped.rows.push_back(table.columns);
            mapped.has_header = true;
        }
        mapped.rows.insert(mapped.rows.end(), table.rows.begin(), table.rows.end());
        // One left alignment per column, and still one when there are no columns.
        mapped.alignments.assign(std::max<size_t>(table.columns.size(), 1), ColumnAlignment::Left);
        out.elements.emplace_back(std::move(mapped));
    }
    void operator()(const DocDslEquation& equation) const {
        out.elements.emplace_back(DocxEquation{equation.latex_math, equation.is_block});
    }
    void operator()(const DocDslCallout& callout) const {
        // Every callout kind gets this same colour.
        docx_add_callout(out, callout.title, callout.text, "#2563eb");
    }
    void operator()(const DocDslPageBreak&) const { out.elements.emplace_back(DocxPageBreak{}); }
    void operator()(const DocDslDivider&) const { out.elements.emplace_back(DocxDivider{}); }
    void operator()(const DocDslBulletList& list) const {
        for (const std::string& item : list.items) docx_add_bullet_item(out, item);
    }
    void operator()(const DocDslNumberedList& list) const {
        // Numbering restarts at 1 for each list.
        uint64_t number = 0;
        for (const std::string& item : list.items)
            out.elements.emplace_back(DocxNumberedItem{++number, {docx_default_run(item)}, 0});
    }
};

}  // namespace

DocxDocument doc_dsl_to_docx_document(const DocDslDocument& document) {
    DocxDocument out = docx_document_new(document.title);
    out.author = document.author;
    out.organization = document.institution;
    if (document.toc_enabled) out.elements.emplace_back(DocxTableOfContents{});
    const DocxElementMapper mapper{out};
    for (const DocDslElement& element : document.elements) std::visit(mapper, element);
    for (const DocDslFootnote& footnote : document.footnotes) docx_add_footnote(out, footnote.label, footnote.text);
    return out;
}

}  // namespace tarvo::office
