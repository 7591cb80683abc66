// A diagram block of a document drawn on PDF pages: the parsers are tried in
// a fixed order (sequence, state, class, ER, pie, gantt, flowchart) and the
// first that accepts the text draws it.  Returns the y below the drawing, or
// top_y when nothing was drawn.
#pragma once

#include <string_view>

#include "office/pdf_model.hpp"

namespace tarvo::office {

float pdf_draw_mermaid_diagram(PdfDocument& doc, std::string_view text, float left_x, float top_y, float width);

}  // namespace tarvo::office
