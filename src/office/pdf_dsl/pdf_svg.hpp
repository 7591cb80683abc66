// The editor's page preview of a PDF-language document as SVG, and the small
// pieces the PDF rendering and the signature block share with it: the
// document's canonical plain text, the stamp kinds and the XML escape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "office/pdf_dsl/pdf_dsl.hpp"
#include "office/pdf_text.hpp"

namespace tarvo::office {

enum class PdfStampKindTag : uint8_t { Approved, Confidential, Valid, Final, Rejected, Custom };

struct PdfStampKind {
    PdfStampKindTag tag = PdfStampKindTag::Custom;
    std::string custom_text;  // the trimmed, upper-cased stamp text of a Custom kind
};

PdfStampKind pdf_stamp_kind_from_text(std::string_view text);
// The label a stamp shows when its own is empty.
std::string pdf_stamp_kind_label(const PdfStampKind& kind);
// "#rrggbb" of the kind in the preview.
std::string_view pdf_stamp_kind_svg_colour(const PdfStampKind& kind);
// Its colour in the PDF.
PdfRgb pdf_stamp_kind_pdf_colour(const PdfStampKind& kind);

std::string pdf_svg_xml_escape(std::string_view text);

// Title, author, organisation, then per page a separator line, its title,
// heading and paragraphs: the text the signature block signs.
std::string pdf_dsl_document_plain_text(const PdfDslDocument& document);

// An index past the last page draws the last page; the sheet is always A4.
Result<std::string, std::string> pdf_page_render_svg(const PdfDslDocument& document, uint64_t page_index);

}  // namespace tarvo::office
