// Shared diagram drawing rules.
#include "office/diagram_layout.hpp"

namespace tarvo::office {

float diagram_start_y(PdfDocument& doc, float top_y, float estimate, float page_height) {
    // Example: top_y 200 with an estimate of 140 leaves 60, which is under 75, so the drawing
    // moves to a new page.
    if (top_y - estimate < 75) {
        pdf_add_page(doc);
        return page_height - 70;
    }
    pdf_current_page(doc);
    return top_y;
}

// A title 60 wide in a band 200 wide starts at left_x + 70.
float diagram_draw_title(std::vector<PdfElement>& els, std::string_view title, float left_x, float y, float width) {
    const float tw = pdf_measure_text_width(title, 9.5f, true, false);
    pdf_page_add_text(els, title, left_x + (width - tw) / 2, y - 14, 9.5f, true, {0.2f, 0.22f, 0.28f});
    return y - 22;
}

}  // namespace tarvo::office
