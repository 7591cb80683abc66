// The rules every diagram drawing shares: where it starts (a new page when its
// estimated height does not fit above the bottom margin) and its title line.
#pragma once

#include <string_view>

#include "office/pdf_model.hpp"

namespace tarvo::office {

// The y to draw from: top_y, or page_height - 70 on a page appended when
// top_y - estimate < 75.  The document has a page afterwards either way.
float diagram_start_y(PdfDocument& doc, float top_y, float estimate, float page_height);

// The title centred in the band at y - 14; returns y - 22.
float diagram_draw_title(std::vector<PdfElement>& els, std::string_view title, float left_x, float y, float width);

}  // namespace tarvo::office
