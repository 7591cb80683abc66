// QR symbols drawn: as filled squares on a PDF page, and as a standalone SVG
// image.  Both only compute; neither fails.
#pragma once

#include <cstdint>
#include <string>

#include "office/pdf_model.hpp"
#include "office/qrcode.hpp"

namespace tarvo::office {

// A white square with a light frame whose top-left corner is (x, y) and whose
// side is `side` points, the symbol inside it behind a quiet zone of 2
// modules, on the last page of `doc` (appended when there is none).
void qr_draw_on_pdf(const QrSymbol& symbol, PdfDocument& doc, float x, float y, float side);

// An SVG image of `module` units per module with `quiet` light modules
// around the symbol; light modules draw nothing over the white background.
std::string qr_render_svg(const QrSymbol& symbol, int32_t module, uint32_t quiet);

}  // namespace tarvo::office
