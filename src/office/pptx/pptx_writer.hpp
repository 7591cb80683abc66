// The PresentationML package of a deck: every part written as text (constant
// parts copied, the others filled from tables) and stored in a ZIP archive in
// a fixed order.  Nothing here touches a file.
#pragma once

#include <string>
#include <string_view>

#include "office/records/presentation_records.hpp"

namespace tarvo::office {

// Author "Tarvo Office Suite", theme DarkModern, no slides.
PptxPresentation pptx_presentation_new(std::string_view title);

// The .pptx bytes.  Two writes of one deck differ only in the creation time
// of the core properties.  A deck without slides still gets a first slide
// (background and top bar), so that every part the package names exists.
std::string pptx_write_package(const PptxPresentation& deck);

}  // namespace tarvo::office
