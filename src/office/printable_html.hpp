// A document as one self-contained HTML page that looks like a sheet of paper
// and prints cleanly, with its watermark and its signature seal.
#pragma once

#include <string>

#include "office/document_model.hpp"

namespace tarvo::office {

// Where right-to-left paragraphs load their Arabic-script fonts from: the
// service's base address (its stylesheet) and the origin of its font files.
// Read from TARVO_WEBFONT_URL and TARVO_WEBFONT_ORIGIN, with a public service
// as the default; every page that loads web fonts takes them from here.
struct WebFontSettings {
    std::string base_url;
    std::string file_origin;
};
WebFontSettings web_font_settings();
// The preconnect and stylesheet links of the Arabic-script fonts (Amiri,
// Scheherazade New) from the service of `web_font_settings`.
std::string web_font_links();

std::string docx_render_printable_html(const DocxDocument& doc);

}  // namespace tarvo::office
