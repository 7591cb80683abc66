// Builders of the PDF document model.
#include "office/pdf_model.hpp"

#include <cmath>

#include "base/utf8.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

// Sizes are in points, 72 to the inch. Landscape A4 swaps the portrait sides, and Letter and Legal
// differ only in height. custom_width counts only for Custom, and the return after the switch also
// covers a kind outside the enum.
float PageSize::width() const {
    switch (kind) {
    case Kind::A4: return 595.28f;
    case Kind::A4Landscape: return 841.89f;
    case Kind::Letter:
    case Kind::Legal: return 612.0f;
    case Kind::Custom: break;
    }
    return custom_width;
}

float PageSize::height() const {
    switch (kind) {
    case Kind::A4: return 841.89f;
    case Kind::A4Landscape: return 595.28f;
    case Kind::Letter: return 792.0f;
    case Kind::Legal: return 1008.0f;
    case Kind::Custom: break;
    }
    return custom_height;
}

// The one empty page gives layout code a page to write on before it adds any others.
PdfDocument pdf_document_new(std::string_view title) {
    PdfDocument doc;
    doc.title = title;
    doc.author = kDefaultAuthor;
    doc.organization = kDefaultOrganization;
    doc.pages.emplace_back();
    return doc;
}

PdfPage& pdf_current_page(PdfDocument& doc) {
    if (doc.pages.empty()) doc.pages.emplace_back();
    return doc.pages.back();
}

PdfPage& pdf_add_page(PdfDocument& doc) { return doc.pages.emplace_back(); }

// Trimming comes after the symbol replacement, so white space the replacement leaves at either end
// is removed too. page_index and level are stored as given.
void pdf_add_bookmark(PdfDocument& doc, std::string_view title, uint64_t page_index, float y_pos, uint8_t level) {
    const std::string clean = pdf_replace_symbols_with_tags(title);
    const std::string_view trimmed = trim_white_space(clean);
    if (trimmed.empty()) return;
    doc.bookmarks.push_back(PdfBookmark{std::string(trimmed), page_index, y_pos, level});
}

// Replaces any earlier text. An empty text still sets a watermark, because the optional is engaged
// either way.
void pdf_set_watermark_text(PdfDocument& doc, std::string_view text) { doc.watermark_text = std::string(text); }

void pdf_page_add_text(std::vector<PdfElement>& elements, std::string_view text, float x, float y, float font_size,
                       bool bold, PdfRgb color) {
    pdf_page_add_styled_text(elements, text, x, y, font_size, bold, false, false, color);
}

void pdf_page_add_text_default_color(std::vector<PdfElement>& elements, std::string_view text, float x, float y,
                                     float font_size, bool bold) {
    pdf_page_add_styled_text(elements, text, x, y, font_size, bold, false, false, kPdfDefaultTextColor);
}

void pdf_page_add_styled_text(std::vector<PdfElement>& elements, std::string_view text, float x, float y,
                              float font_size, bool bold, bool italic, bool monospace, PdfRgb color) {
    // PdfText's members run text, font_size, x, y, so the arguments follow that order rather than
    // this function's parameter order.
    elements.emplace_back(std::in_place_type<PdfText>, std::string(text), font_size, x, y, bold, italic, monospace, color);
}

void pdf_page_add_text_right(std::vector<PdfElement>& elements, std::string_view text, float right_edge, float y,
                             float font_size, bool bold) {
    // Example: "Total" at size 10 against right edge 550 is 5 characters of 4.5 points each, so it
    // starts at 527.5. Thirty characters at size 10 against edge 100 would start at -35 and are
    // moved to 20.
    const float n = static_cast<float>(utf8_length(text));
    const float x = right_edge + (-0.45f * font_size) * n;
    // A NaN start fails the comparison and lands on the margin too.
    pdf_page_add_text_default_color(elements, text, x >= 20.0f ? x : 20.0f, y, font_size, bold);
}

void pdf_page_add_line(std::vector<PdfElement>& elements, float x1, float y1, float x2, float y2, float width,
                       PdfRgb color) {
    elements.push_back(PdfLine{x1, y1, x2, y2, width, color});
}

void pdf_page_add_arrow(std::vector<PdfElement>& elements, float x1, float y1, float x2, float y2, float width,
                        PdfRgb color) {
    pdf_page_add_line(elements, x1, y1, x2, y2, width, color);
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A line that is too short, or whose length is NaN, gets no head; this also keeps the
    // divisions below away from zero.
    if (!(length > 1.0f)) return;
    const float ux = dx / length;
    const float uy = dy / length;
    // Example: a line from (0, 0) to (100, 0) has u = (1, 0), base (94, 0) and perpendicular
    // offset (0, 3.5), giving the head (100, 0), (94, 3.5), (94, -3.5).
    const float bx = x2 - 6.0f * ux;
    const float by = y2 - 6.0f * uy;
    const float px = -uy * 3.5f;
    const float py = ux * 3.5f;
    elements.push_back(PdfPolygon{{{x2, y2}, {bx + px, by + py}, {bx - px, by - py}}, true, color});
}

void pdf_page_add_rect(std::vector<PdfElement>& elements, float x, float y, float w, float h, bool fill,
                       PdfRgb color) {
    elements.push_back(PdfRectangle{x, y, w, h, fill, color});
}

// The corners are stored in the order given and are not sorted into lower-left and upper-right.
void pdf_page_add_link(PdfPage& page, float x1, float y1, float x2, float y2, std::string_view uri) {
    const std::string_view trimmed = trim_white_space(uri);
    if (trimmed.empty()) return;
    page.links.push_back(PdfLinkAnnotation{{x1, y1, x2, y2}, std::string(trimmed)});
}

}  // namespace tarvo::office
