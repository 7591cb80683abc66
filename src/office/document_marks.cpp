#include "office/document_marks.hpp"

#include <string>

#include "office/document_append.hpp"

namespace tarvo::office {

void docx_add_paragraph(DocxDocument& doc, std::string_view text) {
    docx_add_paragraph_runs(doc, {TextRun{std::string(text), TextStyle{}}});
}

void docx_add_bullet_item(DocxDocument& doc, std::string_view text) {
    doc.elements.emplace_back(DocxBulletItem{{TextRun{std::string(text), TextStyle{}}}, 0});
}

void docx_set_watermark(DocxDocument& doc, std::string_view text, std::string_view color_hex, float opacity) {
    doc.watermark = DocumentWatermark{std::string(text), std::string(color_hex), opacity, 48.0f, -45.0f, true};
}

}  // namespace tarvo::office
