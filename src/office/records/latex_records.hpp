// The office suite's LaTeX document: a document class, the title-page data
// and its blocks, with the JSON form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "office/records/record_codec.hpp"

namespace tarvo::office {

struct LatexTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;

    bool operator==(const LatexTable&) const = default;
};

// One block.  Section to InlineMath hold `text` (a title, a paragraph or
// LaTeX source); Table holds `table`; Itemize the bullet texts in `items`.
struct LatexElement {
    enum class Kind : uint8_t { Section, Subsection, Paragraph, Equation, InlineMath, Table, Itemize };
    Kind kind = Kind::Paragraph;
    std::string text;
    LatexTable table;
    std::vector<std::string> items;

    bool operator==(const LatexElement&) const = default;
};

struct LatexDocument {
    std::string documentclass;
    std::string title;
    std::string author;
    std::string date;
    std::vector<LatexElement> elements;

    bool operator==(const LatexDocument&) const = default;
};

// Class "article", the date "\today", no elements.
LatexDocument latex_document_new(std::string_view title, std::string_view author);

ReadResult<LatexDocument> latex_document_from_json_value(const RecordJson& json);
ReadResult<LatexElement> latex_element_deserialize(const RecordJson& json);

RecordJson latex_document_serialize(const LatexDocument& doc);
RecordJson latex_element_serialize(const LatexElement& element);

}  // namespace tarvo::office
