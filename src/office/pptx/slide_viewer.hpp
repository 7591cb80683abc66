// A deck as one self-contained HTML page that shows it as a slide show: one
// 16:9 canvas at a time, buttons, a counter and arrow keys.  It loads nothing.
#pragma once

#include <string>

#include "office/records/presentation_records.hpp"

namespace tarvo::office {

std::string deck_render_html_viewer(const PptxPresentation& deck);

}  // namespace tarvo::office
