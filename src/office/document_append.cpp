/*
 * Appends one element per call to the end of a DocxDocument's element list, in call order. Each
 * string argument is copied into the element, so the views passed in need not outlive the call.
 */
#include "office/document_append.hpp"

#include <algorithm>
#include <string>

namespace tarvo::office {

void docx_add_heading(DocxDocument& doc, std::string_view text, uint8_t level) {
    doc.elements.emplace_back(
        DocxHeading{.level = std::clamp<uint8_t>(level, 1, 6), .text = std::string(text)});
}

// runs is taken by value and moved in, so a caller passing a temporary vector avoids a copy.
void docx_add_paragraph_runs(DocxDocument& doc, std::vector<TextRun> runs) {
    doc.elements.emplace_back(DocxParagraph{.runs = std::move(runs), .align = "left", .is_rtl = false});
}

void docx_add_callout(DocxDocument& doc, std::string_view title, std::string_view text,
                      std::string_view border_color) {
    doc.elements.emplace_back(DocxCallout{
        .title = std::string(title), .text = std::string(text), .border_color = std::string(border_color)});
}

void docx_add_diagram(DocxDocument& doc, std::string_view mermaid_source) {
    doc.elements.emplace_back(DocxDiagram{std::string(mermaid_source)});
}

void docx_add_footnote(DocxDocument& doc, std::string_view label, std::string_view text) {
    doc.elements.emplace_back(DocxFootnote{.label = std::string(label), .text = std::string(text)});
}

void docx_add_equation(DocxDocument& doc, std::string_view latex_math) {
    doc.elements.emplace_back(DocxEquation{.latex_math = std::string(latex_math), .is_block = true});
}

}  // namespace tarvo::office
