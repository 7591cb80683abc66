// One slide of a deck drawn as a self-contained SVG document: a 960-wide
// canvas (540 high, 720 for "4:3"), the theme's gradient and watermark, the
// slide's layout and a numbered footer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "office/impress_dsl/impress_dsl.hpp"

namespace tarvo::office {

// Error "Slide indeks {index} tidak ditemukan" when the index is not below the
// number of slides.
Result<std::string, std::string> slide_render_svg(const ImpressDeck& deck, uint64_t index);

// "&", "<", ">", the double quote and the apostrophe as entities, after the
// characters XML 1.0 forbids are dropped.
std::string svg_xml_escape(std::string_view text);

}  // namespace tarvo::office
