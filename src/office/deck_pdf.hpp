// Slide decks printed as landscape PDF pages: one page per slide, drawn from
// rectangles, lines and texts in the slide's layout and the deck's theme
// colours.  Texts are drawn as given: nothing wraps, clips or moves to
// another page.
#pragma once

#include "office/pdf_model.hpp"
#include "office/records/presentation_records.hpp"

namespace tarvo::office {

// A document of 842 x 595 points with the header and footer of
// `pdf_document_new`; a deck without slides keeps its one empty page.
PdfDocument pptx_to_pdf(const PptxPresentation& deck);

}  // namespace tarvo::office
