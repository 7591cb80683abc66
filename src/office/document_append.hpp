// The element appends of office documents, shared by the Markdown conversion
// and the suite's builtins.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "office/document_model.hpp"

namespace tarvo::office {

// Levels 0 and above 6 become 1 and 6.
void docx_add_heading(DocxDocument& doc, std::string_view text, uint8_t level);
// A left-aligned, left-to-right paragraph of the runs.
void docx_add_paragraph_runs(DocxDocument& doc, std::vector<TextRun> runs);
void docx_add_callout(DocxDocument& doc, std::string_view title, std::string_view text,
                      std::string_view border_color);
void docx_add_diagram(DocxDocument& doc, std::string_view mermaid_source);
void docx_add_footnote(DocxDocument& doc, std::string_view label, std::string_view text);
// A display (block) equation of the LaTeX source.
void docx_add_equation(DocxDocument& doc, std::string_view latex_math);

}  // namespace tarvo::office
