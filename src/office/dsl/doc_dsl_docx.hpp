// A document-language document as the word processor's document model, the
// form the DOCX writer takes.
#pragma once

#include "office/document_model.hpp"
#include "office/dsl/doc_dsl.hpp"

namespace tarvo::office {

// Table of contents first when the flag is set, the elements in order, then
// the footnotes; the page size and the inline footnote marks are not carried.
DocxDocument doc_dsl_to_docx_document(const DocDslDocument& document);

}  // namespace tarvo::office
