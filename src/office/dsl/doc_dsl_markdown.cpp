/*
 * Imports Markdown into the document model in two passes over the parsed blocks. The first pass
 * numbers every footnote definition and maps its label to that number. The second pass can then
 * turn a "[^label]" run into a reference even when the definition comes later in the text. That
 * second pass visits each block with a BlockImporter, which appends the matching element. The
 * importer also shares a `titled` flag, so only the first level-1 heading replaces the document
 * title.
 */
#include "office/dsl/doc_dsl_markdown.hpp"

#include <algorithm>
#include <unordered_map>

#include "office/markdown.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

using FootnoteNumbers = std::unordered_map<std::string, uint64_t>;

// A plain "[^label]" run whose label was defined becomes the reference run.
void link_footnotes(std::vector<DocDslRun>& runs, const FootnoteNumbers& numbers) {
    for (DocDslRun& run : runs) {
        const std::string_view text = run.text;
        // Only a run whose whole text is the marker qualifies; a marker inside longer text stays
        // plain. Single-character runs are skipped before the prefix and suffix tests.
        if (decode_chars(text).size() <= 1 || !text.starts_with("[^") || !text.ends_with("]")) continue;
        // The label is the text between "[^" and the closing "]": "[^note]" (7 bytes) gives
        // substr(2, 4) = "note".
        const auto found = numbers.find(std::string(text.substr(2, text.size() - 3)));
        // The plain run is replaced outright, so its text and style are lost. Unknown labels leave
        // the run untouched.
        if (found != numbers.end()) run = doc_dsl_footnote_run(found->second);
    }
}

struct BlockImporter {
    DocDslDocument& document;
    const FootnoteNumbers& numbers;
    bool& titled;

    void operator()(const MdHeading& b) const {
        // Levels above 6 are clamped, so a level-9 heading is added as level 6; every heading
        // becomes an element, including the one taken as the title.
        doc_dsl_add_heading(document, b.text, std::min<unsigned>(b.level, 6));
        // Only the first level-1 heading sets the title, overriding a title passed in or the
        // default; later level-1 headings are only elements.
        if (b.level == 1 && !titled) {
            document.title = b.text;
            titled = true;
        }
    }
    void operator()(const MdParagraph& b) const {
        // Inline markup is parsed into runs before footnote linking, so the "[^label]" test sees
        // individual runs rather than the raw paragraph text.
        DocDslParagraph paragraph{doc_dsl_parse_inline(b.text), "justify"};
        link_footnotes(paragraph.runs, numbers);
        document.elements.emplace_back(std::move(paragraph));
    }
    void operator()(const MdCodeBlock& b) const {
        // The comparison is exact and case-sensitive, so a block tagged "Math" becomes a code
        // callout rather than an equation.
        if (b.language == "math" || b.language == "latex") {
            doc_dsl_add_equation(document, b.code, true);
            return;
        }
        // An untagged block is titled "Kode Sumber (Plain)"; a tagged one such as "cpp" gives
        // "Kode Sumber (cpp)".
        const std::string language = b.language.empty() ? "Plain" : b.language;
        document.elements.emplace_back(DocDslCallout{"Kode Sumber (" + language + ")", b.code, "tip"});
    }
    void operator()(const MdBlockQuote& b) const {
        document.elements.emplace_back(DocDslCallout{"Catatan", b.text, "info"});
    }
    void operator()(const MdBulletList& b) const { document.elements.emplace_back(DocDslBulletList{b.items}); }
    void operator()(const MdNumberedList& b) const {
        DocDslNumberedList list;
        for (const MdNumberedItem& item : b.items) list.items.push_back(item.text);
        document.elements.emplace_back(std::move(list));
    }
    void operator()(const MdTaskList& b) const {
        DocDslBulletList list;
        // A task list has no element of its own; it becomes a bullet list whose items carry "[✓] "
        // or "[ ] " in front of their text.
        for (const MdTaskItem& item : b.items) list.items.push_back((item.checked ? "[✓] " : "[ ] ") + item.text);
        document.elements.emplace_back(std::move(list));
    }
    void operator()(const MdTable& b) const {
        document.elements.emplace_back(DocDslTable{std::nullopt, b.header, b.rows});
    }
    // Definitions were consumed by the first pass in doc_dsl_import_markdown, so they add nothing
    // at their place in the text.
    void operator()(const MdFootnoteDefinition&) const {}
    void operator()(const MdTableOfContents&) const { document.toc_enabled = true; }
    void operator()(const MdHorizontalRule&) const { document.elements.emplace_back(DocDslDivider{}); }
};

}  // namespace

DocDslDocument doc_dsl_import_markdown(std::string_view markdown, const std::optional<std::string>& title) {
    const MarkdownDocument parsed = markdown_parse_blocks(markdown);
    DocDslDocument document = doc_dsl_document_new(title.value_or("Draf Disertasi Akademis"));
    FootnoteNumbers numbers;
    // First pass: footnotes are added in the order of their definitions, which fixes their numbers
    // before any paragraph is linked.
    for (const MarkdownBlock& block : parsed.blocks)
        if (const auto* definition = std::get_if<MdFootnoteDefinition>(&block)) {
            const uint64_t number = doc_dsl_add_footnote(document, definition->text);
            document.footnotes.back().label = definition->label;
            // A repeated label overwrites the map entry, so its references link to the last
            // definition while both footnotes stay in the document.
            numbers[definition->label] = number;
        }
    bool titled = false;
    // A fresh importer is built per block, but `titled` is held by reference, so the flag set by
    // one block is seen by the next.
    for (const MarkdownBlock& block : parsed.blocks) std::visit(BlockImporter{document, numbers, titled}, block);
    return document;
}

}  // namespace tarvo::office
