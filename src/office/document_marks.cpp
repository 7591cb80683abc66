/*
 * Appends a bullet item holding one default-styled run at indent 0, and replaces the document's
 * watermark with the given text, colour and opacity at a fixed size and rotation.
 */
#include "office/document_marks.hpp"

#include <string>

#include "office/document_operations.hpp"

namespace tarvo::office {

void docx_add_bullet_item(DocxDocument& doc, std::string_view text) {
    doc.elements.emplace_back(DocxBulletItem{{docx_default_run(std::string(text))}, 0});
}

void docx_set_watermark(DocxDocument& doc, std::string_view text, std::string_view color_hex, float opacity) {
    doc.watermark = DocumentWatermark{std::string(text), std::string(color_hex), opacity, 48.0f, -45.0f, true};
}

}  // namespace tarvo::office
