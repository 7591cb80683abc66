// The LaTeX preview page: the fixed frame, escaped values and every element kind.
#include <gtest/gtest.h>

#include "office/latex_preview.hpp"

using namespace tarvo::office;

namespace {

// The "&" and the double quote in these URLs show the head escaping attribute values: "&amp;" and
// "&quot;".
const LatexRendererUrls kPreviewUrls{"css?a=1&b=2", "js", "auto\"x"};

// The page between the paper's opening tag and the end.
std::string paper_part(const std::string& page) {
    // When the paper is missing, the EXPECT fails and the whole page is returned, so the later
    // comparison prints everything.
    const size_t start = page.find("<div class='paper'>");
    EXPECT_NE(start, std::string::npos);
    return start == std::string::npos ? page : page.substr(start);
}

}  // namespace

// A new document's paper holds only the title heading and the meta line. The date stays the
// literal "\today" rather than a formatted date.
TEST(LatexPreview, NewDocumentPage) {
    const std::string page = latex_render_html_preview(latex_document_new("Makalah", "Peneliti"), kPreviewUrls);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Makalah - LaTeX Preview"
                                 "</title>\n        <link rel=\"stylesheet\" href=\"css?a=1&amp;b=2\">\n"
                                 "        <script defer src=\"js\"></script>\n"
                                 "        <script defer src=\"auto&quot;x\" "
                                 "onload=\"renderMathInElement(document.body);\"></script>\n        <style>\n"));
    // The style block must end with the th rule and run straight into the paper div with no other
    // markup between.
    EXPECT_NE(page.find("            th { background: #eee; }\n        </style></head><body><div class='paper'>"),
              std::string::npos);
    EXPECT_EQ(paper_part(page),
              "<div class='paper'><h1 class='title'>Makalah</h1>"
              "<p class='meta'>Penulis: Peneliti | Tanggal: \\today</p></div></body></html>");
}

// Title and author are HTML-escaped, with the apostrophe as "&#39;". Equations are wrapped as
// $$...$$ in an eq-box, and inline math as bare $...$. A table's first member becomes th cells and
// each later row becomes td cells, whatever its width. An Itemize with no items still emits an
// empty <ul></ul>.
TEST(LatexPreview, ElementsAndEscapes) {
    LatexDocument doc = latex_document_new("<b>", "A & 'B'");
    latex_add_section(doc, "Bab");
    latex_add_text(doc, "x < y");
    latex_add_equation(doc, "E=mc^2");
    // Each of the three helpers appends exactly one element, in call order.
    ASSERT_EQ(doc.elements.size(), 3u);
    EXPECT_EQ(doc.elements[2].kind, LatexElement::Kind::Equation);
    doc.elements.push_back({LatexElement::Kind::Subsection, "Sub", {}, {}});
    doc.elements.push_back({LatexElement::Kind::InlineMath, "a<b", {}, {}});
    doc.elements.push_back({LatexElement::Kind::Table, "", {{"A", "B"}, {}}, {}});
    doc.elements.push_back({LatexElement::Kind::Table, "", {{"H"}, {{"1", "2"}}}, {}});
    doc.elements.push_back({LatexElement::Kind::Itemize, "", {}, {}});
    doc.elements.push_back({LatexElement::Kind::Itemize, "", {}, {"satu", "\"dua\""}});
    const std::string page = latex_render_html_preview(doc, kPreviewUrls);
    EXPECT_NE(page.find("<title>&lt;b&gt; - LaTeX Preview</title>"), std::string::npos);
    EXPECT_EQ(paper_part(page),
              "<div class='paper'><h1 class='title'>&lt;b&gt;</h1>"
              "<p class='meta'>Penulis: A &amp; &#39;B&#39; | Tanggal: \\today</p>"
              "<h2>Bab</h2><p>x &lt; y</p><div class='eq-box'>$$E=mc^2$$</div><h3>Sub</h3>$a&lt;b$"
              "<table><tr><th>A</th><th>B</th></tr></table>"
              "<table><tr><th>H</th></tr><tr><td>1</td><td>2</td></tr></table>"
              "<ul></ul><ul><li>satu</li><li>&quot;dua&quot;</li></ul></div></body></html>");
}

// With the variables unset, the local defaults under "math/" are used. Setting one variable
// overrides only that URL. It is unset afterwards because the environment is shared by the whole
// test process.
TEST(LatexPreview, RendererUrlsFromSettings) {
    unsetenv("TARVO_LATEX_CSS_URL");
    unsetenv("TARVO_LATEX_JS_URL");
    unsetenv("TARVO_LATEX_AUTORENDER_URL");
    const LatexRendererUrls local = latex_renderer_urls();
    EXPECT_EQ(local.css, "math/renderer.min.css");
    EXPECT_EQ(local.script, "math/renderer.min.js");
    EXPECT_EQ(local.autorender, "math/auto-render.min.js");
    setenv("TARVO_LATEX_JS_URL", "https://cdn.example/r.js", 1);
    EXPECT_EQ(latex_renderer_urls().script, "https://cdn.example/r.js");
    unsetenv("TARVO_LATEX_JS_URL");
}
