// The official layout of a PDF-language document in the PDF writer's model,
// and the personal-data redaction of its paragraphs.
#pragma once

#include <cstdint>

#include "office/pdf_dsl/pdf_dsl.hpp"
#include "office/pdf_model.hpp"

namespace tarvo::office {

// One PDF page per page of the document: watermark, heading, title, wrapped
// paragraphs, then the placed elements in order, then the footer; a bookmark
// per titled page, named by what of the title no box covers.  A redaction box
// hides text from the file, not only from the eye: the characters of a text
// drawn under a box whose extent meets it are left out, and the others keep
// their places.
PdfDocument pdf_document_render_signed(const PdfDslDocument& document);

// Masks personal data in the paragraphs in place and gives every page from
// the first change on an automatic redaction box unless it has one; marks the
// document redacted.  Returns the number of paragraphs whose text changed.
uint64_t pdf_redact_pdp(PdfDslDocument& document);

}  // namespace tarvo::office
