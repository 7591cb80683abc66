// The PDF document in memory: pages of drawing elements and link areas, and
// the document-wide settings (title, page size, header and footer, watermark,
// outline).  Layout code draws only through these records and builders; the
// writer (pdf_writer) turns a finished document into bytes.
//
// Lengths are points held as float; the origin is the lower-left corner of
// the page and y grows upwards.  A text's (x, y) starts its baseline, a box's
// (x, y) is its lower-left corner.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "office/pdf_text.hpp"

namespace tarvo::office {

// Every page of a document has the same size.
struct PageSize {
    enum class Kind : uint8_t { A4, A4Landscape, Letter, Legal, Custom };
    Kind kind = Kind::A4;
    float custom_width = 0;  // Custom only
    float custom_height = 0;

    static PageSize custom(float width, float height) { return {Kind::Custom, width, height}; }
    float width() const;
    float height() const;
    // Where a new page starts writing: 70 points below its top.
    float content_top() const { return height() - 70.0f; }
};

struct PdfText {
    std::string text;  // one line: line feeds are written as spaces
    float font_size = 0;
    float x = 0;
    float y = 0;
    bool bold = false;
    bool italic = false;
    bool monospace = false;  // Courier, whatever bold and italic say
    PdfRgb color_rgb{};
};
struct PdfLine {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float width = 0;
    PdfRgb color_rgb{};
};
// Filled shapes are not outlined; unfilled ones are outlined in their colour.
struct PdfRectangle {
    float x = 0, y = 0, w = 0, h = 0;
    bool fill = false;
    PdfRgb color_rgb{};
};
struct PdfPolygon {
    std::vector<std::pair<float, float>> points;
    bool fill = false;
    PdfRgb color_rgb{};
};
struct PdfRoundedRectangle {
    float x = 0, y = 0, w = 0, h = 0;
    float radius = 0;
    bool fill = false;
    PdfRgb color_rgb{};
};

// Drawn in list order: later elements paint over earlier ones.
using PdfElement = std::variant<PdfText, PdfLine, PdfRectangle, PdfPolygon, PdfRoundedRectangle>;

struct PdfLinkAnnotation {
    std::array<float, 4> rect{};  // x1, y1 (lower left), x2, y2 (upper right)
    std::string uri;
};

struct PdfPage {
    std::vector<PdfElement> elements;
    std::vector<PdfLinkAnnotation> links;
};

struct PdfBookmark {
    std::string title;
    uint64_t page_index = 0;  // into the document's pages; the writer clamps it
    float y_pos = 0;          // shown at the top of the window
    uint8_t level = 0;        // kept for the caller; the outline is written flat
};

struct PdfDocument {
    std::string title;
    std::string author;
    std::string organization;  // carried, not written
    PageSize page_size;
    std::vector<PdfPage> pages;
    bool enable_auto_header_footer = true;
    std::optional<std::string> watermark_text;
    std::vector<PdfBookmark> bookmarks;
};

// The dark grey of text drawn without a colour of its own.
inline constexpr PdfRgb kPdfDefaultTextColor = {0.1f, 0.1f, 0.1f};

// A4, header and footer on, one empty page.
PdfDocument pdf_document_new(std::string_view title);
// The last page (appended first when there is none).  References into the
// page list stay valid until it next grows.
PdfPage& pdf_current_page(PdfDocument& doc);
PdfPage& pdf_add_page(PdfDocument& doc);
// The title is sanitised and trimmed; a blank title adds nothing.
void pdf_add_bookmark(PdfDocument& doc, std::string_view title, uint64_t page_index, float y_pos, uint8_t level);
void pdf_set_watermark_text(PdfDocument& doc, std::string_view text);

void pdf_page_add_text(std::vector<PdfElement>& elements, std::string_view text, float x, float y, float font_size,
                       bool bold, PdfRgb color);
void pdf_page_add_text_default_color(std::vector<PdfElement>& elements, std::string_view text, float x, float y,
                                     float font_size, bool bold);
void pdf_page_add_styled_text(std::vector<PdfElement>& elements, std::string_view text, float x, float y,
                              float font_size, bool bold, bool italic, bool monospace, PdfRgb color);
// Ends near right_edge by an estimate from the character count (0.45 em
// each), never starting left of x = 20.
void pdf_page_add_text_right(std::vector<PdfElement>& elements, std::string_view text, float right_edge, float y,
                             float font_size, bool bold);
void pdf_page_add_line(std::vector<PdfElement>& elements, float x1, float y1, float x2, float y2, float width,
                       PdfRgb color);
// A line with a filled head 6 points long and 7 wide at (x2, y2), when the
// line is longer than 1 point.
void pdf_page_add_arrow(std::vector<PdfElement>& elements, float x1, float y1, float x2, float y2, float width,
                        PdfRgb color);
void pdf_page_add_rect(std::vector<PdfElement>& elements, float x, float y, float w, float h, bool fill, PdfRgb color);
// The URI is trimmed; a blank one adds nothing.
void pdf_page_add_link(PdfPage& page, float x1, float y1, float x2, float y2, std::string_view uri);

}  // namespace tarvo::office
