// Sequence and state diagrams drawn on a PDF document.  Each is drawn whole
// on one page (a new one when its estimated height does not fit) and returns
// the y below it; a diagram without participants or states draws nothing.
#pragma once

#include "office/diagram/sequence.hpp"
#include "office/diagram/state.hpp"
#include "office/pdf_model.hpp"

namespace tarvo::office {

float pdf_draw_sequence_diagram(PdfDocument& doc, const SequenceDiagram& diagram, float left_x, float top_y,
                                float width, float page_height);
float pdf_draw_state_diagram(PdfDocument& doc, const StateDiagram& diagram, float left_x, float top_y, float width,
                             float page_height);

}  // namespace tarvo::office
