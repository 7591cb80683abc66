// The PDF-language document written back as `dokumen_pdf { ... }` text that
// the parser reads: the canonical form the editor shows and stores.
#pragma once

#include <string>

#include "office/pdf_dsl/pdf_dsl.hpp"

namespace tarvo::office {

// Paragraphs come from the page's paragraph list; of the elements only
// redaction boxes, stamps, signature blocks and notes are written, in the
// order they were added.
std::string pdf_dsl_document_to_text(const PdfDslDocument& document);

}  // namespace tarvo::office
