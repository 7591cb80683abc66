/*
 * Renders one page of a PDF-language document as an SVG string for the editor preview, and holds
 * the stamp-kind table that the PDF side also reads. pdf_page_render_svg writes the defs, the
 * background and any watermark. It then writes the heading, the title and the wrapped paragraphs
 * down a top-down cursor. Next it hands each page element to SvgElementDrawer and finishes with
 * the footer. Element positions count y up from the page bottom, so every drawer flips them
 * against kSheetHeight. Every piece of document text passes through pdf_svg_xml_escape before it
 * enters the markup.
 */
#include "office/pdf_dsl/pdf_svg.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/unicode_case.hpp"
#include "office/office_text.hpp"
#include "office/pdf_text.hpp"

namespace tarvo::office {

namespace {

// The A4 height in points and the preview sheet's height. Elements keep y from the page bottom, so
// each drawer gets SVG's top-down y as kSheetHeight - y - height.
constexpr double kSheetHeight = 841.89;

// One built-in stamp kind. texts are the upper-case spellings that select it, and label is what a
// stamp without its own label shows. colour and pdf_colour are its ink in the preview and in the
// PDF.
struct StampKindRow {
    PdfStampKindTag tag;
    std::array<std::string_view, 3> texts;  // "" pads the shorter rows
    std::string_view label;
    std::string_view colour;  // in the preview
    PdfRgb pdf_colour;
};

// Rows are searched in order, and the first row whose texts hold the stamp text wins. No row
// carries the Custom tag, so Custom always gets the fallback label and colours.
constexpr std::array<StampKindRow, 5> kStampKinds{{
    {PdfStampKindTag::Approved, {"APPROVED", "DISETUJUI", ""}, "APPROVED", "#15803d", {0.08f, 0.55f, 0.24f}},
    {PdfStampKindTag::Confidential, {"RAHASIA", "CONFIDENTIAL", "SANGAT RAHASIA"}, "CONFIDENTIAL", "#dc2626",
     {0.82f, 0.15f, 0.15f}},
    {PdfStampKindTag::Valid, {"VALID", "TERVERIFIKASI", ""}, "VALID", "#15803d", {0.08f, 0.55f, 0.24f}},
    {PdfStampKindTag::Final, {"FINAL", "RESMI", ""}, "FINAL", "#1d4ed8", {0.12f, 0.32f, 0.68f}},
    {PdfStampKindTag::Rejected, {"REJECTED", "DITOLAK", ""}, "REJECTED", "#dc2626", {0.82f, 0.15f, 0.15f}},
}};

// The null result is what sends each lookup below to its fallback; among the named tags only
// Custom reaches it.
const StampKindRow* stamp_row(PdfStampKindTag tag) {
    for (const StampKindRow& row : kStampKinds)
        if (row.tag == tag) return &row;
    return nullptr;
}

// One decimal, as every coordinate of the preview is written.
std::string dec1(double value) {
    char buffer[64];
    // Example: 721.89 is written as "721.9".
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// A line break plus the indent, so the SVG comes out one tag per line, nested by depth (8, 12, 16
// ... spaces).
std::string indent_line(int spaces) { return "\n" + std::string(static_cast<size_t>(spaces), ' '); }

// Visitor over a page's elements that appends each element's SVG to out. Paragraph and note
// elements draw nothing here; page text comes from the page's paragraph list in
// pdf_page_render_svg.
struct SvgElementDrawer {
    std::string& out;

    void operator()(const PdfDslParagraph&) const {}
    void operator()(const PdfDslNote&) const {}
    void operator()(const PdfDslRedactionBox& b) const {
        // The box's SVG top edge. Example: y 100 and h 20 give top 721.89, written "721.9", and
        // the label baseline sits 0.65 of the way down, at 734.89.
        const double top = kSheetHeight - b.y - b.h;
        out += indent_line(24) + "<g>";
        out += indent_line(28) + "<rect x=\"" + dec1(b.x) + "\" y=\"" + dec1(top) + "\" width=\"" + dec1(b.w) +
               "\" height=\"" + dec1(b.h) + "\" fill=\"#0f172a\" rx=\"2\"/>";
        out += indent_line(28) + "<text x=\"" + dec1(b.x + 6.0) + "\" y=\"" + dec1(top + 0.65 * b.h) +
               "\" font-size=\"8\" font-family=\"monospace\" font-weight=\"700\" fill=\"#ffffff\">" +
               pdf_svg_xml_escape(b.label) + "</text>";
        out += indent_line(24) + "</g>";
    }
    void operator()(const PdfDslStamp& s) const {
        // The stamp text picks the kind, which sets the ink. A stamp with its own label shows that
        // label; otherwise it shows the kind's label, which for a Custom kind is its trimmed,
        // upper-cased text.
        const PdfStampKind kind = pdf_stamp_kind_from_text(s.type);
        const std::string colour(pdf_stamp_kind_svg_colour(kind));
        const std::string shown = s.label.empty() ? pdf_stamp_kind_label(kind) : s.label;
        // The stamp's (x, y) is the lower-left corner of its 140 by 48 frame, hence the 48. The
        // group is turned by -6 degrees about the frame's upper-left corner, and the child
        // coordinates are local to it.
        out += indent_line(24) + "<g transform=\"translate(" + dec1(s.x) + ", " + dec1(kSheetHeight - s.y - 48) +
               ") rotate(-6)\">";
        out += indent_line(28) + "<rect width=\"140\" height=\"48\" rx=\"4\" fill=\"none\" stroke=\"" + colour +
               "\" stroke-width=\"3\" stroke-dasharray=\"8 2\"/>";
        out += indent_line(28) + "<rect x=\"4\" y=\"4\" width=\"132\" height=\"40\" rx=\"2\" fill=\"none\" stroke=\"" +
               colour + "\" stroke-width=\"1.2\"/>";
        out += indent_line(28) +
               "<text x=\"70\" y=\"29\" text-anchor=\"middle\" font-size=\"14\" font-weight=\"900\" fill=\"" + colour +
               "\" letter-spacing=\"1.5\">" + pdf_svg_xml_escape(shown) + "</text>";
        out += indent_line(24) + "</g>";
    }
    void operator()(const PdfDslPqcSignature& s) const {
        // A block signed in the workbench carries its signature and shows when
        // it was signed; one only written in the language shows its status.
        const std::string status = s.signature_hex.empty() ? "Terverifikasi" : s.timestamp;
        // As with the stamp, y is the lower edge, here of the 190 by 75 card. url(#shadow) names
        // the filter that pdf_page_render_svg defines in every page's defs.
        out += indent_line(24) + "<g transform=\"translate(" + dec1(s.x) + ", " + dec1(kSheetHeight - s.y - 75) +
               ")\" filter=\"url(#shadow)\">";
        const std::string child = indent_line(28);
        out += child + "<rect width=\"190\" height=\"75\" rx=\"6\" fill=\"#f8fafc\" stroke=\"#1e3a8a\" stroke-width=\"1.5\"/>";
        out += child +
               "<rect x=\"2\" y=\"2\" width=\"186\" height=\"71\" rx=\"4\" fill=\"none\" stroke=\"#93c5fd\" "
               "stroke-width=\"0.8\"/>";
        out += child +
               "<text x=\"10\" y=\"15\" font-size=\"8.5\" font-weight=\"800\" fill=\"#1e3a8a\" "
               "letter-spacing=\"0.5\">\xF0\x9F\x94\x92 [TTE PASCA-KUANTUM]</text>";
        out += child + "<line x1=\"8\" y1=\"20\" x2=\"182\" y2=\"20\" stroke=\"#cbd5e1\" stroke-width=\"0.8\"/>";
        // Signer, role, algorithm and status sit on baselines 34, 46, 58 and 68, each escaped
        // because any of them may hold markup characters.
        out += child + "<text x=\"10\" y=\"34\" font-size=\"10\" font-weight=\"800\" fill=\"#0f172a\">" +
               pdf_svg_xml_escape(s.signer) + "</text>";
        out += child + "<text x=\"10\" y=\"46\" font-size=\"8\" fill=\"#475569\">" + pdf_svg_xml_escape(s.role) +
               "</text>";
        out += child + "<text x=\"10\" y=\"58\" font-size=\"7\" font-weight=\"700\" fill=\"#15803d\">" +
               pdf_svg_xml_escape(s.algorithm) + "</text>";
        out += child + "<text x=\"10\" y=\"68\" font-size=\"6.5\" fill=\"#64748b\">" + pdf_svg_xml_escape(status) +
               "</text>";
        out += indent_line(24) + "</g>";
    }
};

}  // namespace

// Trims and upper-cases the text, then looks for it among every row's spellings. Example: "
// disetujui " becomes "DISETUJUI" and gives Approved, while "Urgent" gives Custom with "URGENT".
// The empty check keeps a blank text from matching a row's "" padding, so a blank text becomes
// Custom with empty text.
PdfStampKind pdf_stamp_kind_from_text(std::string_view text) {
    std::string upper = utf8_to_upper(trim_white_space(text));
    for (const StampKindRow& row : kStampKinds)
        if (!upper.empty() && std::ranges::find(row.texts, std::string_view(upper)) != row.texts.end())
            return PdfStampKind{row.tag, {}};
    return PdfStampKind{PdfStampKindTag::Custom, std::move(upper)};
}

// A built-in kind gives its row's label; Custom gives its stored text.
std::string pdf_stamp_kind_label(const PdfStampKind& kind) {
    const StampKindRow* row = stamp_row(kind.tag);
    return row ? std::string(row->label) : kind.custom_text;
}

// Kinds without a row, that is Custom, all get this one fallback ink.
std::string_view pdf_stamp_kind_svg_colour(const PdfStampKind& kind) {
    const StampKindRow* row = stamp_row(kind.tag);
    return row ? row->colour : std::string_view("#7c3aed");
}

PdfRgb pdf_stamp_kind_pdf_colour(const PdfStampKind& kind) {
    const StampKindRow* row = stamp_row(kind.tag);
    return row ? row->pdf_colour : PdfRgb{0.45f, 0.2f, 0.65f};
}

// Replaces the five XML-reserved characters with entities, so the result can go into element
// content and into double-quoted attributes. The reserve is a lower bound, because escapes only
// lengthen the text.
std::string pdf_svg_xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// Fields are joined with line feeds, and empty fields still add theirs, so each field keeps its
// own line. Stamps, notes and other elements add nothing, so changing them leaves the signed text
// unchanged.
std::string pdf_dsl_document_plain_text(const PdfDslDocument& document) {
    std::string out = document.title + "\n" + document.author + "\n" + document.organization + "\n";
    for (const PdfDslPage& page : document.pages) {
        out += "\n--- Halaman " + std::to_string(page.number) + " ---\n";
        out += page.title + "\n" + page.heading + "\n";
        for (const std::string& paragraph : page.paragraphs) out += paragraph + "\n";
    }
    return out;
}

Result<std::string, std::string> pdf_page_render_svg(const PdfDslDocument& document, uint64_t page_index) {
    // This is the only failure: once a document has pages, any index draws something.
    if (document.pages.empty()) return Err(std::string("Dokumen PDF tidak memiliki halaman"));
    // The index is clamped. Example: index 7 of a 3-page document draws the third page.
    const PdfDslPage& page = document.pages[std::min<uint64_t>(page_index, document.pages.size() - 1)];
    std::string out =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 595.28 841.89\" width=\"595.28\" height=\"841.89\" "
        "style=\"background-color: #ffffff; font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, "
        "Helvetica, Arial, sans-serif; box-shadow: 0 4px 16px rgba(0,0,0,0.15);\">";
    // The shadow filter defined here is the one the signature card refers to.
    out += indent_line(8) + "<defs>";
    out += indent_line(12) + "<filter id=\"shadow\" x=\"-5%\" y=\"-5%\" width=\"110%\" height=\"110%\">";
    out += indent_line(16) + "<feDropShadow dx=\"0\" dy=\"2\" stdDeviation=\"3\" flood-color=\"black\" flood-opacity=\"0.12\"/>";
    out += indent_line(12) + "</filter>";
    out += indent_line(12) + "<pattern id=\"gridPattern\" width=\"20\" height=\"20\" patternUnits=\"userSpaceOnUse\">";
    out += indent_line(16) + "<rect width=\"20\" height=\"20\" fill=\"none\" stroke=\"#f1f5f9\" stroke-width=\"0.5\"/>";
    out += indent_line(12) + "</pattern>";
    out += indent_line(8) + "</defs>";
    out += indent_line(8) + "<rect width=\"595.28\" height=\"841.89\" fill=\"#ffffff\"/>";
    // A page's own watermark replaces the document's, and with neither nothing is drawn. It is
    // centred near the middle of the sheet and turned -45 degrees.
    if (const auto& watermark = page.watermark ? page.watermark : document.watermark) {
        out += indent_line(16) + "<g transform=\"translate(297, 420) rotate(-45)\">";
        out += indent_line(20) +
               "<text text-anchor=\"middle\" font-size=\"52\" font-weight=\"900\" fill=\"#dc2626\" "
               "fill-opacity=\"0.08\" letter-spacing=\"6\">" +
               pdf_svg_xml_escape(*watermark) + "</text>";
        out += indent_line(16) + "</g>";
    }
    // The top-down SVG y of the next baseline. Example: with a heading and a title, the heading
    // sits at 56 with its rule at 64 and the title at 90. A two-line first paragraph then takes
    // 120 and 136, and the next paragraph starts at 162.
    double cursor = 56;
    if (!page.heading.empty()) {
        out += indent_line(8) + "<text x=\"48.0\" y=\"" + dec1(cursor) +
               "\" font-size=\"9\" font-weight=\"700\" fill=\"#64748b\" letter-spacing=\"1.2\">" +
               pdf_svg_xml_escape(page.heading) + "</text>";
        out += indent_line(8) + "<line x1=\"48.0\" y1=\"" + dec1(cursor + 8) + "\" x2=\"547.3\" y2=\"" +
               dec1(cursor + 8) + "\" stroke=\"#cbd5e1\" stroke-width=\"1\"/>";
        cursor += 34;
    }
    if (!page.title.empty()) {
        out += indent_line(8) + "<text x=\"48.0\" y=\"" + dec1(cursor) +
               "\" font-size=\"14\" font-weight=\"800\" fill=\"#0f172a\" letter-spacing=\"0.4\">" +
               pdf_svg_xml_escape(page.title) + "</text>";
        cursor += 30;
    }
    for (const std::string& paragraph : page.paragraphs) {
        // Lines wrap to 499.28 points, the sheet width less a 48-point margin on each side. An
        // empty line draws nothing but still takes its 16 points, so blank lines keep their space.
        for (const std::string& line : pdf_wrap_text_lines(paragraph, 499.28f, 10, false)) {
            if (!line.empty())
                out += indent_line(8) + "<text x=\"48.0\" y=\"" + dec1(cursor) +
                       "\" font-size=\"10.5\" fill=\"#1e293b\" line-height=\"1.6\">" + pdf_svg_xml_escape(line) +
                       "</text>";
            cursor += 16;
        }
        cursor += 10;
    }
    // Elements come after the text, so stamps, redactions and signature cards paint over it, in
    // list order.
    for (const PdfDslElement& element : page.elements) std::visit(SvgElementDrawer{out}, element);
    out += indent_line(8) + "<line x1=\"48.0\" y1=\"803.9\" x2=\"547.3\" y2=\"803.9\" stroke=\"#e2e8f0\" stroke-width=\"1\"/>";
    // The counter shows the page's number field and the document's page count, not the index that
    // was drawn.
    out += indent_line(12) + "<text x=\"48.0\" y=\"813.9\" font-size=\"8\" fill=\"#64748b\">TarvoPDF Raverazad Workbench \xE2\x80\xA2 Halaman " +
           std::to_string(page.number) + " dari " + std::to_string(document.pages.size()) + "</text>";
    out += indent_line(12) +
           "<text x=\"402.3\" y=\"813.9\" font-size=\"8\" font-weight=\"700\" fill=\"#166534\">ISO 32000-1 / UU PDP No. "
           "27/2022</text>";
    out += "\n</svg>";
    return out;
}

}  // namespace tarvo::office
