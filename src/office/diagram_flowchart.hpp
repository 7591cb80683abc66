// Flowcharts drawn as layered boxes and arrows on a PDF document: levels by a
// bounded longest-path pass, one row (top-down) or column (left-to-right) per
// level, boxes sized from the wrapped labels.  Starts at top_y (on a new page
// when the diagram does not fit) and returns the y below it; a chart without
// nodes draws nothing and returns top_y.
#pragma once

#include "office/diagram/flowchart.hpp"
#include "office/pdf_model.hpp"

namespace tarvo::office {

float pdf_draw_flowchart(PdfDocument& doc, const FlowchartDiagram& chart, float left_x, float top_y, float width,
                         float page_height);

}  // namespace tarvo::office
