/*
 * Renders a document as a standalone printable HTML page. docx_render_printable_html writes the
 * head: web font links, the title, then the stylesheet, whose writer also closes the head and
 * opens the body. It follows with a print button and a page div holding the optional watermark,
 * each element drawn by the PrintBody visitor, and the signature seal when there are signatures.
 * PrintBody sends text runs through print_run, whose cell flag decides which run styles apply. A
 * print media block hides the button and flattens the page. The font service addresses come from
 * the environment, with public defaults.
 */
#include "office/printable_html.hpp"

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "office/inline_runs.hpp"

namespace tarvo::office {

namespace {

constexpr std::string_view kPrintDefaultFontUrl = "https://fonts.googleapis.com";
constexpr std::string_view kPrintDefaultFontOrigin = "https://fonts.gstatic.com";
// Number of leading characters of each signature's hex string shown in the seal.
constexpr size_t kPrintSealDigits = 16;

// One CSS rule, held as selector and declarations and written out as "selector { declarations }".
struct PrintRule {
    std::string_view selector;
    std::string_view declarations;
};

// Applied only under @media print: the page loses its shadow and border and fills the width, and
// the print button and any security banner are hidden.
constexpr PrintRule kPrintMediaRules[] = {
    {"body", "background: none; padding: 0;"},
    {".page", "box-shadow: none; border: none; width: 100%; padding: 0;"},
    {".btn-print, .security-banner", "display: none;"},
};

// Rules written outside any media query. They set a dark backdrop with the page centred as an
// 850px sheet, the headings and tables, the watermark laid diagonally across the middle of the
// page, the callout, the print button, and the dashed-edged seal with its green badges.
constexpr PrintRule kPrintScreenRules[] = {
    {"body",
     "font-family: 'Segoe UI', -apple-system, BlinkMacSystemFont, Tahoma, sans-serif; background: #0f172a; margin: "
     "0; padding: 40px; display: flex; flex-direction: column; align-items: center;"},
    {".page",
     "background: white; width: 850px; min-height: 1100px; padding: 70px; box-shadow: 0 25px 50px -12px "
     "rgba(0,0,0,0.4); border-radius: 8px; position: relative; overflow: hidden; box-sizing: border-box;"},
    {".watermark",
     "position: absolute; top: 45%; left: 50%; transform: translate(-50%, -50%) rotate(-45deg); font-size: 52pt; "
     "font-weight: 900; color: rgba(220, 38, 38, 0.08); pointer-events: none; text-transform: uppercase; "
     "white-space: nowrap; z-index: 1; letter-spacing: 6px;"},
    {"h1", "color: #0f172a; border-bottom: 2px solid #0284c7; padding-bottom: 8px; font-size: 22pt; margin-top: 0;"},
    {"h2", "color: #1e293b; font-size: 16pt; margin-top: 24px;"},
    {"h3", "color: #334155; font-size: 13pt;"},
    {"p", "line-height: 1.7; color: #334155; font-size: 11pt;"},
    {"p.rtl-paragraph",
     "direction: rtl; text-align: right; font-family: 'Amiri', 'Scheherazade New', 'Traditional Arabic', 'Segoe "
     "UI', sans-serif; font-size: 13pt; line-height: 1.9;"},
    {"table", "width: 100%; border-collapse: collapse; margin: 20px 0; font-size: 10pt;"},
    {"th, td", "border: 1px solid #cbd5e1; padding: 10px 14px; text-align: left;"},
    {"th", "background: #f8fafc; font-weight: 700; color: #0f172a;"},
    {".callout-box",
     "background: #f0f9ff; border-left: 4px solid #0284c7; padding: 14px 18px; border-radius: 4px; margin: 16px 0;"},
    {".callout-title", "font-weight: bold; color: #0369a1; margin-bottom: 4px;"},
    {".btn-print",
     "background: linear-gradient(135deg, #0284c7, #2563eb); color: white; border: none; padding: 12px 24px; "
     "border-radius: 8px; cursor: pointer; margin-bottom: 24px; font-weight: 700; font-size: 11pt; box-shadow: 0 "
     "4px 14px rgba(37,99,235,0.4);"},
    {".tte-seal",
     "margin-top: 50px; border-top: 2px dashed #cbd5e1; padding-top: 20px; display: flex; justify-content: "
     "space-between; align-items: flex-end;"},
    {".tte-badge",
     "border: 1.5px solid #10b981; background: #ecfdf5; border-radius: 8px; padding: 12px 18px; color: #065f46; "
     "font-size: 9pt;"},
};

// An unset variable and one set to the empty string both fall back; any other value is used as is.
// For example, TARVO_WEBFONT_URL="" yields the default.
std::string print_env(const char* name, std::string_view fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

// The shortest decimal that reads back as the same float, never with an exponent.
std::string print_number(float value) {
    char buf[64];
    // With fixed format and no precision, to_chars gives the shortest form that reads back
    // exactly, e.g. 12.5f gives "12.5" and 0.08f gives "0.08". A conversion error yields "0".
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return ec == std::errc{} ? std::string(buf, end) : std::string("0");
}

// Must be called right after the title is written, because it closes the head and opens the body.
// The print rules go inside @media print with deeper indentation, and the screen rules follow
// after it.
void print_style_block(std::string& out) {
    out += "<style>\n            @media print {\n";
    for (const PrintRule& rule : kPrintMediaRules) {
        out += fmt::format("                {} {{ {} }}\n", rule.selector, rule.declarations);
    }
    out += "            }\n";
    for (const PrintRule& rule : kPrintScreenRules) {
        out += fmt::format("            {} {{ {} }}\n", rule.selector, rule.declarations);
    }
    out += "        </style></head><body>";
}

// `cell` runs (table cells and list items) show no size or family but their
// monospace.
void print_run(std::string& out, const TextRun& run, bool cell) {
    // Each run becomes one span whose inline style is built only from the attributes that are set.
    // A run with no attributes still gets an empty style attribute.
    const TextStyle& st = run.style;
    std::string style;
    if (st.bold) style += "font-weight:bold;";
    if (st.italic) style += "font-style:italic;";
    // A size of zero or less counts as unset and writes nothing.
    if (!cell && st.font_size_pt > 0) style += "font-size:" + print_number(st.font_size_pt) + "pt;";
    if (!cell && !st.font_family.empty()) style += "font-family:'" + docx_xml_escape(st.font_family) + "', serif;";
    if (cell && st.is_monospace) style += "font-family:'Courier New', monospace;";
    if (st.color_hex) style += "color:" + docx_xml_escape(*st.color_hex) + ";";
    out += "<span style=\"" + style + "\">" + docx_xml_escape(run.text) + "</span>";
}

void print_runs(std::string& out, const std::vector<TextRun>& runs, bool cell) {
    for (const TextRun& run : runs) print_run(out, run, cell);
}

// Visitor for std::visit with one overload per element alternative. It holds a reference to the
// output string, so every call appends to the same page.
struct PrintBody {
    std::string& out;

    void operator()(const DocxHeading& e) const {
        // The level goes straight into the tag name, e.g. level 2 gives <h2>.
        out += fmt::format("<h{0}>{1}</h{0}>", e.level, docx_xml_escape(e.text));
    }
    void operator()(const DocxParagraph& e) const {
        // Right-to-left wins over alignment. The value "left" emits a bare <p>; any other align
        // value is escaped into text-align.
        if (e.is_rtl) {
            out += "<p style=\"direction:rtl;text-align:right;font-family:'Amiri', 'Scheherazade New', "
                   "serif;font-size:13pt;line-height:1.9;\">";
        } else if (e.align == "left") {
            out += "<p>";
        } else {
            out += "<p style=\"text-align:" + docx_xml_escape(e.align) + ";\">";
        }
        print_runs(out, e.runs, false);
        out += "</p>";
    }
    void operator()(const DocxTable& e) const {
        out += "<table>";
        for (size_t r = 0; r < e.rows.size(); ++r) {
            out += "<tr>";
            // Only the first row becomes header cells, and only when has_header is set.
            const std::string_view tag = r == 0 && e.has_header ? "th" : "td";
            for (size_t i = 0; i < e.rows[r].size(); ++i) {
                // Cells past the end of alignments default to left.
                const ColumnAlignment a = i < e.alignments.size() ? e.alignments[i] : ColumnAlignment::Left;
                const std::string_view align = a == ColumnAlignment::Center  ? "text-align: center;"
                                               : a == ColumnAlignment::Right ? "text-align: right;"
                                                                             : "text-align: left;";
                out += fmt::format("<{} style='{}'>", tag, align);
                // Empty cells skip parsing and stay empty. Other cell text is split into runs by
                // parse_inline_runs with a default InlineFormat and drawn in cell mode.
                if (!e.rows[r][i].empty()) print_runs(out, parse_inline_runs(e.rows[r][i], InlineFormat{}), true);
                out += fmt::format("</{}>", tag);
            }
            out += "</tr>";
        }
        out += "</table>";
    }
    void operator()(const DocxPageBreak&) const { out += "<hr style='margin: 40px 0; border: 1px dashed #94a3b8;' />"; }
    void operator()(const DocxDivider&) const {
        out += "<hr style='margin: 20px 0; border: none; border-top: 1px solid #cbd5e1;' />";
    }
    void operator()(const DocxBulletItem& e) const {
        // Each bullet item gets its own list, so consecutive items form separate one-item lists.
        out += "<ul><li>";
        print_runs(out, e.runs, true);
        out += "</li></ul>";
    }
    void operator()(const DocxNumberedItem& e) const {
        // The number is drawn by hand in a flex row. The left margin is 16px per indent level plus
        // 20, e.g. level 0 gives 20px and level 2 gives 52px.
        out += fmt::format(
            "<div style=\"margin-left: {}px; margin-bottom: 4px; display: flex;\"><span style=\"min-width: 22px; "
            "font-weight: bold; color: #0284c7;\">{}. </span><div>",
            e.indent_level * 16 + 20, e.number);
        print_runs(out, e.runs, true);
        out += "</div></div>";
    }
    void operator()(const DocxCallout& e) const {
        // The inline border colour overrides the left border colour set by the callout-box class.
        out += "<div class='callout-box' style='border-left-color: " + docx_xml_escape(e.border_color) +
               ";'><div class='callout-title'>" + docx_xml_escape(e.title) + "</div><div>" + docx_xml_escape(e.text) +
               "</div></div>";
    }
    void operator()(const DocxDiagram& e) const {
        // The Mermaid source is kept as escaped text inside pre.mermaid, with a newline on each
        // side.
        out += "<div class='mermaid-container' style='margin: 20px 0; text-align: center;'><pre class='mermaid'>\n" +
               docx_xml_escape(e.raw_mermaid) + "\n</pre></div>";
    }
    void operator()(const DocxFootnote& e) const {
        out += "<div class='footnote' style='border-top: 1px solid #cbd5e1; margin-top: 12px; padding-top: 4px; "
               "font-size: 8.5pt; color: #475569;'><sup style='color: #0369a1;'>[" +
               docx_xml_escape(e.label) + "]</sup> " + docx_xml_escape(e.text) + "</div>";
    }
    void operator()(const DocxTableOfContents&) const {
        out += "<div class='toc-box' style='background: #f8fafc; border: 1px solid #e2e8f0; border-radius: 6px; "
               "padding: 16px; margin: 20px 0;'><h3 style='margin-top: 0; color: #0f172a;'>Daftar Isi</h3></div>";
    }
    void operator()(const DocxEquation& e) const {
        // Block equations are centred in a framed box between \[ and \] delimiters. Inline ones
        // sit in a span between \( and \). In both cases the LaTeX itself is escaped text.
        if (e.is_block) {
            out += "<div class='docx-equation' style='text-align: center; margin: 20px 0; padding: 12px; background: "
                   "#f8fafc; border-radius: 8px; border: 1px solid #e2e8f0;'><span style='font-family: \"Cambria "
                   "Math\", \"Latin Modern Math\", serif; font-size: 1.25em;'>\\[ " +
                   docx_xml_escape(e.latex_math) + " \\]</span></div>";
        } else {
            out += "<span class='docx-inline-equation' style='font-family: \"Cambria Math\", serif; padding: 0 "
                   "4px;'>\\(" +
                   docx_xml_escape(e.latex_math) + "\\)</span>";
        }
    }
};

// One badge per signature, all inside a single seal container. The newline and indentation strings
// only lay out the generated source.
void print_seal(std::string& out, const std::vector<DigitalSignature>& signatures) {
    out += "<div class='tte-seal'>";
    const std::string indent(24, ' ');
    for (const DigitalSignature& s : signatures) {
        // A short signature is shown whole rather than cut past its end.
        const std::string_view digits = std::string_view(s.signature_hex).substr(0, kPrintSealDigits);
        out += "<div class='tte-badge'>";
        out += "\n" + indent + "<div><b>\U0001F6E1\uFE0F TERTANDA SECARA ELEKTRONIK (TTE)</b></div>";
        out += "\n" + indent + "<div>Penandatangan: <b>" + docx_xml_escape(s.signer_name) + "</b> (" +
               docx_xml_escape(s.signer_role) + ")</div>";
        out += "\n" + indent + "<div>Instansi: " + docx_xml_escape(s.signer_organization) + "</div>";
        out += "\n" + indent + "<div>Waktu: " + docx_xml_escape(s.timestamp) + "</div>";
        out += "\n" + indent +
               "<div style='font-family: monospace; font-size: 7.5pt; color: #047857;'>Segel SHA256: " +
               docx_xml_escape(digits) + "</div>";
        out += "\n" + std::string(20, ' ') + "</div>";
    }
    out += "</div>";
}

}  // namespace

WebFontSettings web_font_settings() {
    // Each field takes its environment variable when it is set and non-empty, otherwise the public
    // default.
    return {.base_url = print_env("TARVO_WEBFONT_URL", kPrintDefaultFontUrl),
            .file_origin = print_env("TARVO_WEBFONT_ORIGIN", kPrintDefaultFontOrigin)};
}

std::string web_font_links() {
    // Emits two preconnect hints, the file origin with crossorigin since font files are fetched in
    // CORS mode. Then comes the stylesheet link for Amiri and Scheherazade New, built from
    // base_url plus the /css2 query. The environment is read again on each call.
    const WebFontSettings fonts = web_font_settings();
    return "<link rel='preconnect' href='" + fonts.base_url + "'>" + "<link rel='preconnect' href='" +
           fonts.file_origin + "' crossorigin>" + "<link href='" + fonts.base_url +
           "/css2?family=Amiri:ital,wght@0,400;0,700;1,400&family=Scheherazade+New:wght@400;700&display=swap' "
           "rel='stylesheet'>";
}

std::string docx_render_printable_html(const DocxDocument& doc) {
    std::string out = "<!DOCTYPE html><html><head><meta charset='utf-8'>";
    out += web_font_links();
    out += "<title>" + docx_xml_escape(doc.title) + "</title>";
    print_style_block(out);
    out += "<button class='btn-print' onclick='window.print()'>\U0001F5A8\uFE0F Cetak Dokumen / Simpan PDF</button>";
    out += "<div class='page'>";
    // The inline colour and opacity override the watermark class, e.g. opacity 0.15f gives
    // "opacity: 0.15".
    if (doc.watermark) {
        out += "<div class='watermark' style='color: " + docx_xml_escape(doc.watermark->color_hex) +
               "; opacity: " + print_number(doc.watermark->opacity) + ";'>" + docx_xml_escape(doc.watermark->text) +
               "</div>";
    }
    // Elements are drawn in document order, and each one appends to out.
    for (const DocxElement& element : doc.elements) std::visit(PrintBody{out}, element);
    // The seal is added only when signatures exist. A document with no elements still gives a page
    // with its button.
    if (!doc.digital_signatures.empty()) print_seal(out, doc.digital_signatures);
    out += "</div></body></html>";
    return out;
}

}  // namespace tarvo::office
