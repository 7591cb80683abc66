// Pie and gantt charts drawn as fixed-layout vector panels on a PDF document.
// Each starts at top_y (on a new page when the chart does not fit above the
// bottom margin) and returns the y just below what it drew; an empty chart
// draws nothing and returns top_y.
#pragma once

#include "office/diagram/gantt.hpp"
#include "office/diagram/pie.hpp"
#include "office/pdf_model.hpp"

namespace tarvo::office {

float pdf_draw_pie_chart(PdfDocument& doc, const PieChart& chart, float left_x, float top_y, float width,
                         float page_height);
float pdf_draw_gantt_chart(PdfDocument& doc, const GanttChart& chart, float left_x, float top_y, float width,
                           float page_height);

}  // namespace tarvo::office
