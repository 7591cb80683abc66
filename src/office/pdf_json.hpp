// The JSON form in which PDF documents travel between their makers: objects
// keyed by field name in field order; a variant without data as its name
// ("A4"), any other variant as an object with the variant name as its one key
// ({"Custom": [w, h]}, {"Text": {...}}).
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "office/pdf_model.hpp"

namespace tarvo::office {

// Lengths are written as the shortest decimal of their float; NaN and the
// infinities as null.
nlohmann::ordered_json pdf_document_to_json(const PdfDocument& doc);

// An absent "watermark_text" reads as absent; every other field must be
// there.  The error names the record that could not be read.
Result<PdfDocument, std::string> pdf_document_from_json(const nlohmann::ordered_json& json);

}  // namespace tarvo::office
