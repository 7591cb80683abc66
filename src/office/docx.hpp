// DOCX packages: an office document as a WordprocessingML archive that word
// processors open with its heading styles, bullets and numbering resolved.
#pragma once

#include <string>
#include <string_view>

#include "office/document_model.hpp"

namespace tarvo::office {

// The text of word/document.xml.
std::string docx_document_xml(const DocxDocument& doc);

// The stored archive: [Content_Types].xml, _rels/.rels, word/document.xml,
// word/_rels/document.xml.rels, word/styles.xml, word/numbering.xml,
// docProps/core.xml (stamped with the current UTC time) and docProps/app.xml.
std::string docx_write_package(const DocxDocument& doc);

// The package written to the path (truncated first); false with the file
// system's errno, unworded, when it cannot be.
bool docx_save_to_file(const DocxDocument& doc, const std::string& path, int& err);

}  // namespace tarvo::office
