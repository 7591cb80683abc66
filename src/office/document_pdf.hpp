// Office documents laid out on PDF pages: one pass draws every block from the
// top of the first page down, breaking pages itself, and records the page of
// every heading, so that a second pass can print a table of contents with the
// real page numbers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "office/document_model.hpp"
#include "office/markdown.hpp"
#include "office/pdf_model.hpp"

namespace tarvo::office {

// Element index of a heading -> its 1-based page.
using HeadingPageMap = std::map<uint64_t, uint64_t>;

std::pair<PdfDocument, HeadingPageMap> docx_render_pdf_pass(const DocxDocument& doc,
                                                            const std::optional<HeadingPageMap>& page_map);
// Two passes when the document holds a table of contents, else one.
PdfDocument docx_document_to_pdf(const DocxDocument& doc);
// The Markdown as a document with a table of contents (inserted before the
// first heading after the first element when there is none), rendered.
PdfDocument markdown_to_pdf_with_toc(const MarkdownDocument& markdown);

}  // namespace tarvo::office
