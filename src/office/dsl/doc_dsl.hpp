// The document language of the office editor: a thesis-style document
// (title page data, chapters, paragraphs with light inline markup,
// footnotes, tables, display equations, page breaks) written one statement
// a line, read into a plain model that the HTML view and the converters use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace tarvo::office {

// One piece of a paragraph; with `footnote` set it is a reference to that
// footnote and its text is "[n]".
struct DocDslRun {
    std::optional<uint64_t> footnote{};
    std::string text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool code = false;
    bool math = false;
};

struct DocDslHeading {
    uint8_t level = 1;  // 1 to 6
    std::string text;
    std::string id;  // the anchor, never empty
};
struct DocDslParagraph {
    std::vector<DocDslRun> runs{};
    std::string align = "justify";
};
struct DocDslTable {
    std::optional<std::string> caption{};
    std::vector<std::string> columns{};
    std::vector<std::vector<std::string>> rows{};  // rows may be shorter or longer than columns
};
struct DocDslEquation {
    std::string latex_math;
    bool is_block = true;
};
struct DocDslCallout {
    std::string title;
    std::string text;
    std::string kind;  // "tip", "warning", "important"; anything else reads as info
};
struct DocDslPageBreak {};
struct DocDslDivider {};
struct DocDslBulletList {
    std::vector<std::string> items{};
};
struct DocDslNumberedList {
    std::vector<std::string> items{};
};

using DocDslElement = std::variant<DocDslHeading, DocDslParagraph, DocDslTable, DocDslEquation, DocDslCallout,
                                   DocDslPageBreak, DocDslDivider, DocDslBulletList, DocDslNumberedList>;

struct DocDslFootnote {
    std::string label;
    std::string text;
    uint64_t number = 0;  // from 1, in order of addition
};

struct DocDslDocument {
    std::string title;
    std::string author;
    std::string institution;
    std::string paper_size;
    std::vector<DocDslElement> elements{};
    std::vector<DocDslFootnote> footnotes{};
    bool toc_enabled = true;
};

// Every text yields a document; the error side is never produced.
Result<DocDslDocument, std::string> doc_dsl_parse(std::string_view text);

DocDslDocument doc_dsl_document_new(std::string title);
// Levels outside 1..6 are brought to the nearest end; the id is made from
// the text ("heading-ref-" and the heading's position when it has no word).
void doc_dsl_add_heading(DocDslDocument& document, std::string_view text, unsigned level);
void doc_dsl_add_paragraph(DocDslDocument& document, std::string_view text);
void doc_dsl_add_equation(DocDslDocument& document, std::string latex, bool is_block);
// Returns the new footnote's number; adds no reference run.
uint64_t doc_dsl_add_footnote(DocDslDocument& document, std::string text);
void doc_dsl_add_page_break(DocDslDocument& document);
DocDslRun doc_dsl_footnote_run(uint64_t number);

// Bold (double stars), italic (single stars), code (backticks), math
// (between dollar signs, kept) and footnote markers ("[^label]", kept as a
// plain run); never nested.
std::vector<DocDslRun> doc_dsl_parse_inline(std::string_view text);

// The line functions of the reader.
std::optional<std::string_view> doc_dsl_header_value(std::string_view line);
std::string doc_dsl_arg_between(std::string_view line, std::string_view prefix, std::string_view terminator);
std::vector<std::string> doc_dsl_parse_list(std::string_view line, std::string_view key);

}  // namespace tarvo::office
