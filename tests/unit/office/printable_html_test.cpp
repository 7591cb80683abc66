// The printable HTML page of a document.
#include <gtest/gtest.h>

#include <cstdlib>

#include "office/printable_html.hpp"

using namespace tarvo::office;

namespace {

// The body is whatever lies between the first page div and the fixed closing tail.
const std::string kPrintPageOpen = "<div class='page'>";
const std::string kPrintPageClose = "</div></body></html>";

// This assumes the page ends exactly with kPrintPageClose. The cut starts after the first "<div
// class='page'>".
std::string print_body(const DocxDocument& doc) {
    const std::string html = docx_render_printable_html(doc);
    const size_t open = html.find(kPrintPageOpen) + kPrintPageOpen.size();
    return html.substr(open, html.size() - kPrintPageClose.size() - open);
}

// It uses a default-built DocxDocument rather than docx_document_new, so only the given element is
// rendered.
std::string print_element(DocxElement element) {
    DocxDocument doc;
    doc.elements.push_back(std::move(element));
    return print_body(doc);
}

// A size of 0 adds no font-size, so the span's style stays empty.
TextRun print_run(std::string text, float size = 0) {
    TextRun run{std::move(text), {}};
    run.style.font_size_pt = size;
    return run;
}

// Left alignment adds no style, while the RTL flag forces right alignment with an Arabic font
// stack, 13pt and line height 1.9. A bullet item drops its run's size, and its level does not nest
// the list. The table's alignment list covers only the first column, so the rest fall back to
// left. A row with an extra cell keeps it. Cell markup such as **bold** and `code` becomes styled
// spans. Diagram text is escaped inside pre, so "-->" becomes "--&gt;".
TEST(PrintableHtml, ElementTable) {
    TextRun styled = print_run("s", 11);
    styled.style.bold = true;
    styled.style.italic = true;
    styled.style.font_family = "Georgia";
    styled.style.color_hex = "#123456";
    const struct {
        DocxElement element;
        std::string html;
    } cases[] = {
        {DocxHeading{4, "a<b"}, "<h4>a&lt;b</h4>"},
        {DocxParagraph{{print_run("x")}, "left", false}, "<p><span style=\"\">x</span></p>"},
        {DocxParagraph{{}, "center", false}, "<p style=\"text-align:center;\"></p>"},
        {DocxParagraph{{}, "center", true},
         "<p style=\"direction:rtl;text-align:right;font-family:'Amiri', 'Scheherazade New', "
         "serif;font-size:13pt;line-height:1.9;\"></p>"},
        {DocxParagraph{{print_run("a < b & c", 10.5f), styled}, "left", false},
         "<p><span style=\"font-size:10.5pt;\">a &lt; b &amp; c</span><span style=\"font-weight:bold;font-style:"
         "italic;font-size:11pt;font-family:'Georgia', serif;color:#123456;\">s</span></p>"},
        {DocxBulletItem{{print_run("b", 10.5f)}, 3}, "<ul><li><span style=\"\">b</span></li></ul>"},
        {DocxNumberedItem{7, {}, 2},
         "<div style=\"margin-left: 52px; margin-bottom: 4px; display: flex;\"><span style=\"min-width: 22px; "
         "font-weight: bold; color: #0284c7;\">7. </span><div></div></div>"},
        {DocxTable{{{"h", "**i**"}, {"1", "`c`", "x"}}, true, {ColumnAlignment::Center}},
         "<table><tr><th style='text-align: center;'><span style=\"\">h</span></th><th style='text-align: "
         "left;'><span style=\"font-weight:bold;\">i</span></th></tr><tr><td style='text-align: center;'><span "
         "style=\"\">1</span></td><td style='text-align: left;'><span style=\"font-family:'Courier New', "
         "monospace;color:#0f766e;\">c</span></td><td style='text-align: left;'><span "
         "style=\"\">x</span></td></tr></table>"},
        {DocxCallout{"T", "a&b", "#3b82f6"},
         "<div class='callout-box' style='border-left-color: #3b82f6;'><div class='callout-title'>T</div><div>"
         "a&amp;b</div></div>"},
        {DocxDiagram{"graph TD\nA-->B"},
         "<div class='mermaid-container' style='margin: 20px 0; text-align: center;'><pre class='mermaid'>\n"
         "graph TD\nA--&gt;B\n</pre></div>"},
        {DocxFootnote{"1", "n"},
         "<div class='footnote' style='border-top: 1px solid #cbd5e1; margin-top: 12px; padding-top: 4px; "
         "font-size: 8.5pt; color: #475569;'><sup style='color: #0369a1;'>[1]</sup> n</div>"},
        {DocxEquation{"a<b", false},
         "<span class='docx-inline-equation' style='font-family: \"Cambria Math\", serif; padding: 0 "
         "4px;'>\\(a&lt;b\\)</span>"},
        {DocxPageBreak{}, "<hr style='margin: 40px 0; border: 1px dashed #94a3b8;' />"},
    };
    // Each case is copied into print_element, which takes its element by value.
    for (const auto& c : cases) EXPECT_EQ(print_element(c.element), c.html);
}

// A new document renders an empty body, and its title is escaped in <title>.
TEST(PrintableHtml, PageWatermarkSealAndFonts) {
    DocxDocument doc = docx_document_new("A & B");
    EXPECT_EQ(print_body(doc), "");
    const std::string page = docx_render_printable_html(doc);
    EXPECT_NE(page.find("<title>A &amp; B</title>"), std::string::npos);
    EXPECT_NE(page.find("        </style></head><body><button class='btn-print'"), std::string::npos);
    EXPECT_NE(page.find("\n            @media print {\n                body { background: none; padding: 0; }\n"),
              std::string::npos);

    // The watermark is the first thing in the body.
    doc.watermark = DocumentWatermark{.text = "RAHASIA", .color_hex = "red", .opacity = 0.08f};
    doc.digital_signatures.push_back({.signer_name = "Ani", .signer_role = "Kepala", .signer_organization = "Dinas",
                                      .timestamp = "2026", .signature_hex = "0123456789abcdef0123"});
    // A signature with only a short hex shows it whole, while the 20-character one above is cut to
    // 16.
    doc.digital_signatures.push_back({.signature_hex = "abc"});
    const std::string body = print_body(doc);
    EXPECT_TRUE(body.starts_with("<div class='watermark' style='color: red; opacity: 0.08;'>RAHASIA</div>"));
    EXPECT_NE(body.find("\n                        <div>Penandatangan: <b>Ani</b> (Kepala)</div>"), std::string::npos);
    EXPECT_NE(body.find("Segel SHA256: 0123456789abcdef</div>\n                    </div>"), std::string::npos);
    EXPECT_NE(body.find("Segel SHA256: abc</div>"), std::string::npos);

    // These variables switch the font links: each URL gets a preconnect, the origin is marked
    // crossorigin, and the stylesheet is loaded from the URL plus "/css2?family=Amiri". They are
    // removed straight after rendering so later tests see the default links.
    setenv("TARVO_WEBFONT_URL", "http://127.0.0.1:9/f", 1);
    setenv("TARVO_WEBFONT_ORIGIN", "http://127.0.0.1:9", 1);
    const std::string local = docx_render_printable_html(doc);
    unsetenv("TARVO_WEBFONT_URL");
    unsetenv("TARVO_WEBFONT_ORIGIN");
    EXPECT_NE(local.find("<link rel='preconnect' href='http://127.0.0.1:9/f'><link rel='preconnect' "
                         "href='http://127.0.0.1:9' crossorigin><link href='http://127.0.0.1:9/f/css2?family=Amiri"),
              std::string::npos);
}

}  // namespace
