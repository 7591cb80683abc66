// The document additions of the office command that the appends of
// document_append.hpp and document_operations.hpp do not cover: a plain
// bullet item and the watermark.
#pragma once

#include <string_view>

#include "office/document_model.hpp"

namespace tarvo::office {

// One default run at indent level 0.
void docx_add_bullet_item(DocxDocument& doc, std::string_view text);
// Replaces any earlier watermark: 48 pt, rotated by -45 degrees, confidential.
void docx_set_watermark(DocxDocument& doc, std::string_view text, std::string_view color_hex, float opacity);

}  // namespace tarvo::office
