// The office suite's line-oriented Markdown dialect: every block starts on a
// line of its own, paragraphs and quotes are one line each, lists and tables
// run over consecutive lines.  Block texts stay raw; inline markup is read
// only when a block is rendered.  Nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "office/document_model.hpp"

namespace tarvo::office {

struct MdHeading {
    uint8_t level = 1;  // the number of "#", not limited to 6
    std::string text;
};
struct MdParagraph {
    std::string text;
};
struct MdCodeBlock {
    std::string language;
    std::string code;
};
struct MdBlockQuote {
    std::string text;
};
struct MdBulletList {
    std::vector<std::string> items;
};
struct MdNumberedItem {
    uint64_t number = 0;
    std::string text;
};
struct MdNumberedList {
    std::vector<MdNumberedItem> items;
};
struct MdTaskItem {
    bool checked = false;
    std::string text;
};
struct MdTaskList {
    std::vector<MdTaskItem> items;
};
struct MdTable {
    std::vector<std::string> header;
    std::vector<ColumnAlignment> alignments;
    std::vector<std::vector<std::string>> rows;
};
struct MdFootnoteDefinition {
    std::string label;
    std::string text;
};
struct MdTableOfContents {};
struct MdHorizontalRule {};

using MarkdownBlock = std::variant<MdHeading, MdParagraph, MdCodeBlock, MdBlockQuote, MdBulletList, MdNumberedList,
                                   MdTaskList, MdTable, MdFootnoteDefinition, MdTableOfContents, MdHorizontalRule>;

struct MarkdownDocument {
    std::string source;
    std::vector<MarkdownBlock> blocks;
};

MarkdownDocument markdown_parse_blocks(std::string_view text);
// "12. text" on a trimmed line; absent when the digits do not fit 64 bits.
std::optional<MdNumberedItem> markdown_parse_numbered_item(std::string_view line);

// The blocks as one HTML fragment in a div of class tarvo-markdown.
std::string markdown_render_html_page(const MarkdownDocument& document);
std::string markdown_render_inline_html(std::string_view text);
// "&", "<", ">" and the double quote, the ampersand first.
std::string markdown_escape_html(std::string_view text);

}  // namespace tarvo::office
