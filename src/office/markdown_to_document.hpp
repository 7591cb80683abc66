// A parsed Markdown text mapped block by block onto a new office document,
// which the document renderers (DOCX, printable HTML, PDF) then take.
#pragma once

#include "office/document_model.hpp"
#include "office/markdown.hpp"

namespace tarvo::office {

// Titled by the first heading's plain text ("Dokumen Markdown" without one).
DocxDocument markdown_to_docx_document(const MarkdownDocument& markdown);

}  // namespace tarvo::office
