// The two QR renderers.
#include "office/qr_render.hpp"

#include <iterator>

#include <fmt/format.h>

namespace tarvo::office {

namespace {

// White fill and light frame of the square, and the colour of dark modules.
constexpr PdfRgb kQrBackground = {1.0f, 1.0f, 1.0f};
constexpr PdfRgb kQrFrame = {0.85f, 0.88f, 0.92f};
constexpr PdfRgb kQrDark = {0.05f, 0.1f, 0.2f};

}  // namespace

void qr_draw_on_pdf(const QrSymbol& symbol, PdfDocument& doc, float x, float y, float side) {
    std::vector<PdfElement>& elements = pdf_current_page(doc).elements;
    pdf_page_add_rect(elements, x, y - side, side, side, true, kQrBackground);
    pdf_page_add_rect(elements, x, y - side, side, side, false, kQrFrame);
    // Module side: the symbol plus 2 quiet modules on each side spans side. For example, version 1
    // (21 modules) with side 100 gives f = 4.
    const float f = side / static_cast<float>(symbol.size + 4);
    for (size_t r = 0; r < symbol.modules.size(); ++r) {
        const std::vector<bool>& row = symbol.modules[r];
        for (size_t c = 0; c < row.size(); ++c) {
            if (!row[c]) continue;
            // PDF y grows upward and the rect is placed by its lower-left corner. So row r's
            // bottom edge lies r + 3 modules below the top y: 2 quiet modules plus the row's own
            // height. Columns shift right by the 2-module quiet zone.
            pdf_page_add_rect(elements, x + static_cast<float>(c + 2) * f, y - static_cast<float>(r + 3) * f, f, f,
                              true, kQrDark);
        }
    }
}

std::string qr_render_svg(const QrSymbol& symbol, int32_t module, uint32_t quiet) {
    // 64-bit so that no module size or quiet zone overflows the coordinates.
    const int64_t unit = module;
    // For example, size 21 with module 4 and quiet 4 gives a square of 4 × 29 = 116 units.
    const int64_t total = unit * (int64_t{symbol.size} + 2 * int64_t{quiet});
    std::string svg = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {0} {0}\" width=\"{0}\" height=\"{0}\" "
        "shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>",
        total);
    for (size_t r = 0; r < symbol.modules.size(); ++r) {
        const std::vector<bool>& row = symbol.modules[r];
        for (size_t c = 0; c < row.size(); ++c) {
            if (!row[c]) continue;
            // Each dark module is a separate black rect, offset by the quiet zone.
            fmt::format_to(std::back_inserter(svg),
                           "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"#000000\"/>",
                           (static_cast<int64_t>(c) + quiet) * unit, (static_cast<int64_t>(r) + quiet) * unit, unit,
                           unit);
        }
    }
    svg += "</svg>";
    return svg;
}

}  // namespace tarvo::office
