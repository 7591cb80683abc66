// The office document: the record every document renderer (DOCX package,
// printable HTML, PDF) reads, built by the suite's builtins and by the
// Markdown conversion.  Field and variant orders are those of the serialised
// form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvo::office {

// Who a new office document (and a new PDF) is by, unless its maker says so.
inline constexpr std::string_view kDefaultAuthor = "Tarvo Office Suite";
inline constexpr std::string_view kDefaultOrganization = "Rurezuvoze Zadazazu Ruriruvud / Iduduzode Vazavader";

// Character style of a run.  A font size of 0 or less, or an empty family, is
// "not set".
struct TextStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    float font_size_pt = 0;
    std::optional<std::string> color_hex;  // six hex digits, with or without "#"
    std::string font_family;
    bool is_rtl = false;
    bool is_monospace = false;
    std::optional<std::string> link_url;

    bool operator==(const TextStyle&) const = default;
};

// Uniformly styled text without markup.
struct TextRun {
    std::string text;
    TextStyle style;

    bool operator==(const TextRun&) const = default;
};

enum class ColumnAlignment : uint8_t { Left = 0, Center = 1, Right = 2 };

struct DocumentWatermark {
    std::string text;
    std::string color_hex;  // a CSS colour
    float opacity = 0;
    float font_size_pt = 0;
    float rotation_deg = 0;
    bool is_confidential = false;
};

struct DigitalSignature {
    std::string signer_name;
    std::string signer_role;
    std::string signer_organization;
    std::string timestamp;
    std::string certificate_issuer;
    std::string algorithm;
    std::string signature_hex;
    std::string document_digest;
    bool is_valid = false;
};

// The twelve kinds of body block, in their serialised order.
struct DocxHeading {
    uint8_t level = 1;  // 1 is the top level
    std::string text;
};
struct DocxParagraph {
    std::vector<TextRun> runs;
    std::string align;  // "left", "center", "right" or another justification such as "both"
    bool is_rtl = false;
};
struct DocxTable {
    std::vector<std::vector<std::string>> rows;  // cell texts, inline markup allowed
    bool has_header = false;
    std::vector<ColumnAlignment> alignments;  // by column, possibly shorter than a row
};
struct DocxPageBreak {};
struct DocxDivider {};
struct DocxBulletItem {
    std::vector<TextRun> runs;
    uint8_t indent_level = 0;
};
struct DocxNumberedItem {
    uint64_t number = 0;
    std::vector<TextRun> runs;
    uint8_t indent_level = 0;
};
struct DocxCallout {
    std::string title;
    std::string text;
    std::string border_color;  // a CSS colour such as "#3b82f6"
};
struct DocxDiagram {
    std::string raw_mermaid;
};
struct DocxFootnote {
    std::string label;
    std::string text;
};
struct DocxTableOfContents {};
struct DocxEquation {
    std::string latex_math;
    bool is_block = false;
};

using DocxElement = std::variant<DocxHeading, DocxParagraph, DocxTable, DocxPageBreak, DocxDivider, DocxBulletItem,
                                 DocxNumberedItem, DocxCallout, DocxDiagram, DocxFootnote, DocxTableOfContents,
                                 DocxEquation>;

struct DocxDocument {
    std::string title;
    std::string author;
    std::string organization;
    std::vector<DocxElement> elements;
    std::optional<DocumentWatermark> watermark;
    std::vector<DigitalSignature> digital_signatures;
};

// A document made from a title alone: the default author and organisation,
// an empty body, no watermark, unsigned.
DocxDocument docx_document_new(std::string_view title);

}  // namespace tarvo::office
