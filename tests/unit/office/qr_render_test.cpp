// The QR renderers: where the PDF squares and SVG rectangles go.  The drawn
// symbols are read back by a decoder in the end-to-end office checks.
#include <gtest/gtest.h>

#include "office/qr_render.hpp"

using namespace tarvo::office;

namespace {

// Encodes through the real encoder; on failure it records a non-fatal failure and returns a
// default symbol, so the calling test still reaches its own assertions.
QrSymbol qr_symbol_of(std::string_view data) {
    auto symbol = qr_encode_bytes(data);
    EXPECT_TRUE(symbol.is_ok());
    return symbol.is_ok() ? symbol.value() : QrSymbol{};
}

// Counts true entries over all rows. The renderers emit one filled shape per dark module, so this
// count predicts both the PDF element count and the number of black SVG fills.
size_t dark_module_count(const QrSymbol& symbol) {
    size_t n = 0;
    for (const auto& row : symbol.modules)
        for (bool dark : row) n += dark ? 1 : 0;
    return n;
}

size_t occurrences(std::string_view text, std::string_view needle) {
    size_t n = 0;
    // Each search restarts one past the start of the previous match, so overlapping matches count:
    // "aaa" holds "aa" twice.
    for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace

// The expected numbers follow from a 200-point box over 21 modules plus two quiet modules on each
// side: 200 / 25 = 8 points per module.
TEST(QrRender, PdfSquaresOfAVersionOneSymbol) {
    const QrSymbol symbol = qr_symbol_of("Tarvo");
    ASSERT_EQ(symbol.size, 21u);
    PdfDocument doc = pdf_document_new("QR");
    qr_draw_on_pdf(symbol, doc, 50, 700, 200);
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& elements = doc.pages[0].elements;
    // The elements are the background, then the frame, then one square per dark module, in that
    // order.
    ASSERT_EQ(elements.size(), 2 + dark_module_count(symbol));

    const auto& background = std::get<PdfRectangle>(elements[0]);
    // 500 = 700 - 200, so the given y is the box's top edge and the rectangle is placed by its
    // lower-left corner.
    EXPECT_EQ((std::array{background.x, background.y, background.w, background.h}), (std::array{50.f, 500.f, 200.f, 200.f}));
    EXPECT_TRUE(background.fill);
    EXPECT_EQ(background.color_rgb, (PdfRgb{1, 1, 1}));
    const auto& frame = std::get<PdfRectangle>(elements[1]);
    EXPECT_EQ((std::array{frame.x, frame.y, frame.w, frame.h}), (std::array{50.f, 500.f, 200.f, 200.f}));
    EXPECT_FALSE(frame.fill);
    EXPECT_EQ(frame.color_rgb, (PdfRgb{0.85f, 0.88f, 0.92f}));

    // Row 0, column 0 is a finder corner: the square just inside the quiet zone.
    const auto& first = std::get<PdfRectangle>(elements[2]);
    // x = 50 + 2 * 8 = 66 and y = 700 - 2 * 8 - 8 = 676, which is the lower edge of the first
    // module row below the quiet zone.
    EXPECT_EQ((std::array{first.x, first.y, first.w, first.h}), (std::array{66.f, 676.f, 8.f, 8.f}));
    EXPECT_TRUE(first.fill);
    EXPECT_EQ(first.color_rgb, (PdfRgb{0.05f, 0.1f, 0.2f}));
    // The last dark module is the bottom-right-most one, drawn last.
    const auto& last = std::get<PdfRectangle>(elements.back());
    // Row 20 gives 700 - (2 + 20) * 8 - 8 = 516, which is 700 - 23 * 8.
    EXPECT_FLOAT_EQ(last.y, 700.f - 23 * 8.f);
}

// A new document already has one page, so after two more pages are added the drawing must land
// only on the third.
TEST(QrRender, PdfDrawsOnTheLastPageOrMakesOne) {
    const QrSymbol symbol = qr_symbol_of("x");
    PdfDocument three = pdf_document_new("QR");
    pdf_add_page(three);
    pdf_add_page(three);
    qr_draw_on_pdf(symbol, three, 0, 200, 100);
    EXPECT_TRUE(three.pages[0].elements.empty());
    EXPECT_TRUE(three.pages[1].elements.empty());
    EXPECT_EQ(three.pages[2].elements.size(), 2 + dark_module_count(symbol));

    PdfDocument none = pdf_document_new("QR");
    none.pages.clear();
    qr_draw_on_pdf(symbol, none, 0, 200, 100);
    ASSERT_EQ(none.pages.size(), 1u);
    EXPECT_EQ(none.pages[0].elements.size(), 2 + dark_module_count(symbol));
}

TEST(QrRender, SvgRectangles) {
    const QrSymbol symbol = qr_symbol_of("Tarvo");
    // A module of 4 and a quiet zone of 2 give (21 + 2 * 2) * 4 = 100 units per side, and the
    // first dark module starts at 2 * 4 = 8.
    const std::string svg = qr_render_svg(symbol, 4, 2);
    const std::string head =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\" width=\"100\" height=\"100\" "
        "shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>"
        "<rect x=\"8\" y=\"8\" width=\"4\" height=\"4\" fill=\"#000000\"/>";
    EXPECT_EQ(svg.substr(0, head.size()), head);
    EXPECT_TRUE(svg.ends_with("</svg>"));
    // The background is white, so every black fill belongs to a dark module.
    EXPECT_EQ(occurrences(svg, "fill=\"#000000\""), dark_module_count(symbol));
    EXPECT_EQ(svg.find('\n'), std::string::npos);

    const std::string flush = qr_render_svg(symbol, 3, 0);
    // Without a quiet zone the side is 21 * 3 = 63 and the first module sits at the origin.
    EXPECT_NE(flush.find("viewBox=\"0 0 63 63\" width=\"63\" height=\"63\""), std::string::npos);
    EXPECT_NE(flush.find("fill=\"#ffffff\"/><rect x=\"0\" y=\"0\" width=\"3\" height=\"3\""), std::string::npos);
}
