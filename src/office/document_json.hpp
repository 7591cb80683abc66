// The JSON form of the office document and its records: objects keyed by
// field name in field order (or positional arrays when read), the blocks as
// {"Heading": {...}} or, without content, "PageBreak".
#pragma once

#include <string>

#include "office/document_model.hpp"
#include "office/records/record_codec.hpp"

namespace tarvo::office {

// Readers for the JSON forms; each reports its outcome as a ReadResult of the record type.
ReadResult<DocxDocument> docx_document_from_json_value(const RecordJson& json);
ReadResult<DocxElement> docx_element_from_json_value(const RecordJson& json);
ReadResult<TextRun> text_run_from_json_value(const RecordJson& json);
ReadResult<TextStyle> text_style_from_json_value(const RecordJson& json);
ReadResult<DigitalSignature> digital_signature_from_json_value(const RecordJson& json);
ReadResult<DocumentWatermark> document_watermark_from_json_value(const RecordJson& json);
ReadResult<ColumnAlignment> column_alignment_from_json_value(const RecordJson& json);

// Serialisers for the same types. ColumnAlignment has no serialiser declared here; its variant
// names are listed in the EnumNames specialisation below.
RecordJson docx_document_serialize(const DocxDocument& doc);
RecordJson docx_element_serialize(const DocxElement& element);
RecordJson text_run_serialize(const TextRun& run);
RecordJson text_style_serialize(const TextStyle& style);
RecordJson digital_signature_serialize(const DigitalSignature& signature);
RecordJson document_watermark_serialize(const DocumentWatermark& watermark);

namespace records {
// Names in enumerator order, so index 0 is Left, 1 Center and 2 Right, matching the underlying
// values of ColumnAlignment.
template <>
struct EnumNames<ColumnAlignment> {
    static constexpr std::string_view kName = "ColumnAlignment";
    static constexpr std::string_view kVariants[] = {"Left", "Center", "Right"};
};
// Each Codec specialisation binds a type to its reader and serialiser through FunctionCodec, so
// record code that looks up Codec<T> for a nested field reaches these functions.
template <>
struct Codec<DigitalSignature>
    : FunctionCodec<DigitalSignature, digital_signature_from_json_value, digital_signature_serialize> {};
template <>
struct Codec<DocumentWatermark>
    : FunctionCodec<DocumentWatermark, document_watermark_from_json_value, document_watermark_serialize> {};
template <>
struct Codec<TextStyle> : FunctionCodec<TextStyle, text_style_from_json_value, text_style_serialize> {};
template <>
struct Codec<TextRun> : FunctionCodec<TextRun, text_run_from_json_value, text_run_serialize> {};
// The twelve-alternative block variant gets its codec the same way, through the per-block reader
// and serialiser declared above.
template <>
struct Codec<DocxElement> : FunctionCodec<DocxElement, docx_element_from_json_value, docx_element_serialize> {};
}  // namespace records

}  // namespace tarvo::office
