// The JSON form in which PDF documents travel between their makers: records
// as objects keyed by field name in field order (or positional arrays when
// read), the elements as {"Text": {...}}, the page size as "A4" or
// {"Custom": [w, h]}, lengths as the exact value of their float.
#pragma once

#include <string>

#include "office/pdf_model.hpp"
#include "office/records/record_codec.hpp"

namespace tarvo::office {

ReadResult<PdfDocument> pdf_document_from_json_value(const RecordJson& json);
ReadResult<PdfPage> pdf_page_from_json_value(const RecordJson& json);
ReadResult<PdfBookmark> pdf_bookmark_from_json_value(const RecordJson& json);
ReadResult<PdfLinkAnnotation> pdf_link_annotation_from_json_value(const RecordJson& json);
ReadResult<PdfElement> pdf_element_deserialize(const RecordJson& json);
ReadResult<PageSize> page_size_deserialize(const RecordJson& json);

RecordJson pdf_document_serialize(const PdfDocument& doc);
RecordJson pdf_page_serialize(const PdfPage& page);
RecordJson pdf_bookmark_serialize(const PdfBookmark& bookmark);
RecordJson pdf_link_annotation_serialize(const PdfLinkAnnotation& link);
RecordJson pdf_element_serialize(const PdfElement& element);
RecordJson page_size_serialize(const PageSize& size);

}  // namespace tarvo::office
