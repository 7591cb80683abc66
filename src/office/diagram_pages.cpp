// The diagram dispatcher.
#include "office/diagram_pages.hpp"

#include "office/diagram/flowchart.hpp"
#include "office/diagram_charts.hpp"
#include "office/diagram_class_er.hpp"
#include "office/diagram_flowchart.hpp"
#include "office/diagram_sequence_state.hpp"

namespace tarvo::office {

// The first parser that accepts the text wins, so order matters when two parsers could both accept
// it. The flowchart parser is the unchecked fallback, so its result is always drawn; an empty
// chart returns top_y unchanged. Every drawer gets the page height for its page-break test.
float pdf_draw_mermaid_diagram(PdfDocument& doc, std::string_view text, float left_x, float top_y, float width) {
    const float h = doc.page_size.height();
    if (const auto d = diagram_parse_sequence(text)) return pdf_draw_sequence_diagram(doc, *d, left_x, top_y, width, h);
    if (const auto d = diagram_parse_state(text)) return pdf_draw_state_diagram(doc, *d, left_x, top_y, width, h);
    if (const auto d = diagram_parse_class(text)) return pdf_draw_class_diagram(doc, *d, left_x, top_y, width, h);
    if (const auto d = diagram_parse_er(text)) return pdf_draw_er_diagram(doc, *d, left_x, top_y, width, h);
    if (const auto d = diagram_parse_pie(text)) return pdf_draw_pie_chart(doc, *d, left_x, top_y, width, h);
    if (const auto d = diagram_parse_gantt(text)) return pdf_draw_gantt_chart(doc, *d, left_x, top_y, width, h);
    return pdf_draw_flowchart(doc, diagram_parse_flowchart(text), left_x, top_y, width, h);
}

}  // namespace tarvo::office
