// LaTeX documents built up block by block, and shown as an HTML page that a
// browser typesets with a client-side TeX maths renderer.
#pragma once

#include <string>
#include <string_view>

#include "office/records/latex_records.hpp"

namespace tarvo::office {

void latex_add_section(LatexDocument& doc, std::string_view text);
void latex_add_equation(LatexDocument& doc, std::string_view source);
void latex_add_text(LatexDocument& doc, std::string_view text);

// Where the page loads the maths renderer from: its style sheet, its script
// and the auto-render extension that defines `renderMathInElement`.
struct LatexRendererUrls {
    std::string css;
    std::string script;
    std::string autorender;
};

// TARVO_LATEX_CSS_URL, TARVO_LATEX_JS_URL and TARVO_LATEX_AUTORENDER_URL;
// an unset one is a path in the folder `math/` beside the page.
LatexRendererUrls latex_renderer_urls();

// The preview page; every field value (the URLs too) is HTML-escaped, so the
// page shows it, and hands it to the renderer, exactly as stored.
std::string latex_render_html_preview(const LatexDocument& doc, const LatexRendererUrls& urls);

}  // namespace tarvo::office
