// The PDF-language document as the editor's JSON object: pages with their
// texts, and the placed elements gathered by kind into layers keyed by page
// number.
#pragma once

#include <nlohmann/json.hpp>

#include "office/pdf_dsl/pdf_dsl.hpp"

namespace tarvo::office {

// Positions widened exactly to double (0.1 shows 0.10000000149011612); a
// position that is not finite is null.
nlohmann::ordered_json pdf_dsl_document_to_json_value(const PdfDslDocument& document);

}  // namespace tarvo::office
