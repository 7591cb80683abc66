// The preview page is one string; its head block is fixed text.
#include "office/latex_preview.hpp"

#include <cstdlib>
#include <utility>

#include "base/markup_escape.hpp"

namespace tarvo::office {

namespace {

// Copies the text into a new element of the given kind; its table and item fields stay
// default-constructed, which is all the three public adders below need.
void append_latex_element(LatexDocument& doc, LatexElement::Kind kind, std::string_view text) {
    LatexElement element;
    element.kind = kind;
    element.text = text;
    doc.elements.push_back(std::move(element));
}

// Only an unset variable gives the fallback; one set to the empty string yields the empty string.
std::string setting_or(const char* name, std::string_view fallback) {
    const char* set = std::getenv(name);
    return set ? std::string(set) : std::string(fallback);
}

// Ends by closing the head and opening the body, so it has to be appended after every link and
// script tag and before any visible markup.
constexpr std::string_view kPreviewStyle =
    "        <style>\n"
    "            body { font-family: 'Latin Modern Roman', 'Times New Roman', serif; background: #fafafa; color: "
    "#111; margin: 0; padding: 40px; display: flex; justify-content: center; }\n"
    "            .paper { background: white; width: 800px; min-height: 1000px; padding: 70px; box-shadow: 0 4px "
    "15px rgba(0,0,0,0.08); border-radius: 4px; }\n"
    "            h1.title { text-align: center; font-size: 2rem; margin-bottom: 8px; }\n"
    "            p.meta { text-align: center; color: #555; margin-bottom: 40px; font-style: italic; }\n"
    "            h2 { font-size: 1.4rem; border-bottom: 1px solid #ddd; padding-bottom: 6px; margin-top: 30px; }\n"
    "            .eq-box { text-align: center; margin: 20px 0; font-size: 1.2rem; }\n"
    "            table { width: 100%; border-collapse: collapse; margin: 20px 0; }\n"
    "            th, td { border: 1px solid #333; padding: 8px 12px; text-align: center; }\n"
    "            th { background: #eee; }\n"
    "        </style></head><body>";

// `open`, the escaped text, `close`.
void wrap_escaped(std::string& page, std::string_view open, std::string_view text, std::string_view close) {
    // Only the middle part is escaped; open and close go in verbatim, so callers pass fixed markup
    // there, never field values.
    page += open;
    page += html_escape(text);
    page += close;
}

// Appends one block's markup; a kind not listed in the switch appends nothing, since there is no
// default branch.
void append_piece(std::string& page, const LatexElement& element) {
    switch (element.kind) {
        case LatexElement::Kind::Section: return wrap_escaped(page, "<h2>", element.text, "</h2>");
        case LatexElement::Kind::Subsection: return wrap_escaped(page, "<h3>", element.text, "</h3>");
        case LatexElement::Kind::Paragraph: return wrap_escaped(page, "<p>", element.text, "</p>");
        // The dollar delimiters stay in the page text, where the auto-render script, run once the
        // page loads, looks for maths to typeset.
        case LatexElement::Kind::Equation: return wrap_escaped(page, "<div class='eq-box'>$$", element.text, "$$</div>");
        case LatexElement::Kind::InlineMath: return wrap_escaped(page, "$", element.text, "$");
        // One header row, then each row with exactly as many cells as it holds; rows are not
        // padded or cut to the header's width.
        case LatexElement::Kind::Table:
            page += "<table><tr>";
            for (const std::string& header : element.table.headers) wrap_escaped(page, "<th>", header, "</th>");
            page += "</tr>";
            for (const auto& row : element.table.rows) {
                page += "<tr>";
                for (const std::string& cell : row) wrap_escaped(page, "<td>", cell, "</td>");
                page += "</tr>";
            }
            page += "</table>";
            return;
        case LatexElement::Kind::Itemize:
            page += "<ul>";
            for (const std::string& item : element.items) wrap_escaped(page, "<li>", item, "</li>");
            page += "</ul>";
            return;
    }
}

}  // namespace

void latex_add_section(LatexDocument& doc, std::string_view text) {
    append_latex_element(doc, LatexElement::Kind::Section, text);
}

void latex_add_equation(LatexDocument& doc, std::string_view source) {
    append_latex_element(doc, LatexElement::Kind::Equation, source);
}

void latex_add_text(LatexDocument& doc, std::string_view text) {
    append_latex_element(doc, LatexElement::Kind::Paragraph, text);
}

// Reads the environment on every call, so a changed variable takes effect on the next page built.
LatexRendererUrls latex_renderer_urls() {
    return {setting_or("TARVO_LATEX_CSS_URL", "math/renderer.min.css"),
            setting_or("TARVO_LATEX_JS_URL", "math/renderer.min.js"),
            setting_or("TARVO_LATEX_AUTORENDER_URL", "math/auto-render.min.js")};
}

// Order matters: the head tags, then the style block that closes the head, then the paper with the
// title, the meta line and the elements in stored order, closed last.
std::string latex_render_html_preview(const LatexDocument& doc, const LatexRendererUrls& urls) {
    std::string page = "<!DOCTYPE html><html><head><meta charset='utf-8'>";
    // The title appears twice: in the tab title with a fixed suffix, and as the heading inside the
    // paper.
    wrap_escaped(page, "<title>", doc.title, " - LaTeX Preview</title>");
    wrap_escaped(page, "\n        <link rel=\"stylesheet\" href=\"", urls.css, "\">\n");
    wrap_escaped(page, "        <script defer src=\"", urls.script, "\"></script>\n");
    wrap_escaped(page, "        <script defer src=\"", urls.autorender,
         "\" onload=\"renderMathInElement(document.body);\"></script>\n");
    page += kPreviewStyle;
    page += "<div class='paper'>";
    wrap_escaped(page, "<h1 class='title'>", doc.title, "</h1>");
    // Author and date are escaped separately, and the fixed labels between them are written
    // verbatim.
    wrap_escaped(page, "<p class='meta'>Penulis: ", doc.author, " | Tanggal: ");
    page += html_escape(doc.date);
    page += "</p>";
    for (const LatexElement& element : doc.elements) append_piece(page, element);
    page += "</div></body></html>";
    return page;
}

}  // namespace tarvo::office
