// The field tables of the office document's records.
#include "office/document_json.hpp"

namespace tarvo::office {

namespace records {

// These are the twelve tag names of DocxElement records. Nine of them get a BodyFields table
// below; PageBreak, Divider and TableOfContents have none here.
template <>
struct VariantNames<DocxElement> {
    static constexpr std::string_view kName = "DocxElement";
    static constexpr std::string_view kVariants[] = {
        "Heading", "Paragraph",    "Table",    "PageBreak", "Divider",         "BulletItem",
        "NumberedItem", "Callout", "Diagram", "Footnote", "TableOfContents", "Equation",
    };
};

// Each BodyFields table pairs a member pointer with the string key given to field<>. The keys here
// spell the member names, so renaming a member leaves its key unchanged unless the string is
// edited too.
template <>
struct BodyFields<DocxHeading> {
    static constexpr Field<DocxHeading> kFields[] = {field<&DocxHeading::level>("level"),
                                                     field<&DocxHeading::text>("text")};
};
template <>
struct BodyFields<DocxParagraph> {
    static constexpr Field<DocxParagraph> kFields[] = {field<&DocxParagraph::runs>("runs"),
                                                       field<&DocxParagraph::align>("align"),
                                                       field<&DocxParagraph::is_rtl>("is_rtl")};
};
template <>
struct BodyFields<DocxTable> {
    static constexpr Field<DocxTable> kFields[] = {field<&DocxTable::rows>("rows"),
                                                   field<&DocxTable::has_header>("has_header"),
                                                   field<&DocxTable::alignments>("alignments")};
};
template <>
struct BodyFields<DocxBulletItem> {
    static constexpr Field<DocxBulletItem> kFields[] = {field<&DocxBulletItem::runs>("runs"),
                                                        field<&DocxBulletItem::indent_level>("indent_level")};
};
template <>
struct BodyFields<DocxNumberedItem> {
    static constexpr Field<DocxNumberedItem> kFields[] = {field<&DocxNumberedItem::number>("number"),
                                                          field<&DocxNumberedItem::runs>("runs"),
                                                          field<&DocxNumberedItem::indent_level>("indent_level")};
};
template <>
struct BodyFields<DocxCallout> {
    static constexpr Field<DocxCallout> kFields[] = {field<&DocxCallout::title>("title"),
                                                     field<&DocxCallout::text>("text"),
                                                     field<&DocxCallout::border_color>("border_color")};
};
template <>
struct BodyFields<DocxDiagram> {
    static constexpr Field<DocxDiagram> kFields[] = {field<&DocxDiagram::raw_mermaid>("raw_mermaid")};
};
template <>
struct BodyFields<DocxFootnote> {
    static constexpr Field<DocxFootnote> kFields[] = {field<&DocxFootnote::label>("label"),
                                                      field<&DocxFootnote::text>("text")};
};
template <>
struct BodyFields<DocxEquation> {
    static constexpr Field<DocxEquation> kFields[] = {field<&DocxEquation::latex_math>("latex_math"),
                                                      field<&DocxEquation::is_block>("is_block")};
};

}  // namespace records

namespace {

// These tables sit outside records. Each one serves both the reader and the writer for its type
// below, so a member left out of a table is neither read nor written by those functions.
constexpr records::Field<TextStyle> kTextStyleFields[] = {
    records::field<&TextStyle::bold>("bold"),
    records::field<&TextStyle::italic>("italic"),
    records::field<&TextStyle::underline>("underline"),
    records::field<&TextStyle::strikethrough>("strikethrough"),
    records::field<&TextStyle::font_size_pt>("font_size_pt"),
    records::field<&TextStyle::color_hex>("color_hex"),
    records::field<&TextStyle::font_family>("font_family"),
    records::field<&TextStyle::is_rtl>("is_rtl"),
    records::field<&TextStyle::is_monospace>("is_monospace"),
    records::field<&TextStyle::link_url>("link_url"),
};

constexpr records::Field<TextRun> kTextRunFields[] = {
    records::field<&TextRun::text>("text"),
    records::field<&TextRun::style>("style"),
};

// The table only names fields; nothing in this file computes or checks signature_hex,
// document_digest or is_valid.
constexpr records::Field<DigitalSignature> kDigitalSignatureFields[] = {
    records::field<&DigitalSignature::signer_name>("signer_name"),
    records::field<&DigitalSignature::signer_role>("signer_role"),
    records::field<&DigitalSignature::signer_organization>("signer_organization"),
    records::field<&DigitalSignature::timestamp>("timestamp"),
    records::field<&DigitalSignature::certificate_issuer>("certificate_issuer"),
    records::field<&DigitalSignature::algorithm>("algorithm"),
    records::field<&DigitalSignature::signature_hex>("signature_hex"),
    records::field<&DigitalSignature::document_digest>("document_digest"),
    records::field<&DigitalSignature::is_valid>("is_valid"),
};

constexpr records::Field<DocumentWatermark> kDocumentWatermarkFields[] = {
    records::field<&DocumentWatermark::text>("text"),
    records::field<&DocumentWatermark::color_hex>("color_hex"),
    records::field<&DocumentWatermark::opacity>("opacity"),
    records::field<&DocumentWatermark::font_size_pt>("font_size_pt"),
    records::field<&DocumentWatermark::rotation_deg>("rotation_deg"),
    records::field<&DocumentWatermark::is_confidential>("is_confidential"),
};

constexpr records::Field<DocxDocument> kDocxDocumentFields[] = {
    records::field<&DocxDocument::title>("title"),
    records::field<&DocxDocument::author>("author"),
    records::field<&DocxDocument::organization>("organization"),
    records::field<&DocxDocument::elements>("elements"),
    records::field<&DocxDocument::watermark>("watermark"),
    records::field<&DocxDocument::digital_signatures>("digital_signatures"),
};

}  // namespace

// Plain records go through read_record with their table and a type name.
ReadResult<DocxDocument> docx_document_from_json_value(const RecordJson& json) {
    return records::read_record<DocxDocument>(json, "DocxDocument", kDocxDocumentFields);
}
// An element is a tagged variant, not a flat record, so it has no table in the anonymous
// namespace. Its per-kind tables are the VariantNames and BodyFields specialisations above.
ReadResult<DocxElement> docx_element_from_json_value(const RecordJson& json) {
    return records::VariantCodec<DocxElement>::read(json);
}
ReadResult<TextRun> text_run_from_json_value(const RecordJson& json) {
    return records::read_record<TextRun>(json, "TextRun", kTextRunFields);
}
ReadResult<TextStyle> text_style_from_json_value(const RecordJson& json) {
    return records::read_record<TextStyle>(json, "TextStyle", kTextStyleFields);
}
ReadResult<DigitalSignature> digital_signature_from_json_value(const RecordJson& json) {
    return records::read_record<DigitalSignature>(json, "DigitalSignature", kDigitalSignatureFields);
}
ReadResult<DocumentWatermark> document_watermark_from_json_value(const RecordJson& json) {
    return records::read_record<DocumentWatermark>(json, "DocumentWatermark", kDocumentWatermarkFields);
}
// ColumnAlignment has no table in this file and goes through the generic Codec.
ReadResult<ColumnAlignment> column_alignment_from_json_value(const RecordJson& json) {
    return records::Codec<ColumnAlignment>::read(json);
}

// The writers use the same tables as the readers, so the fields written are exactly the fields
// read back.
RecordJson docx_document_serialize(const DocxDocument& doc) {
    return records::write_record<DocxDocument>(doc, kDocxDocumentFields);
}
RecordJson docx_element_serialize(const DocxElement& element) {
    return records::VariantCodec<DocxElement>::write(element);
}
RecordJson text_run_serialize(const TextRun& run) { return records::write_record<TextRun>(run, kTextRunFields); }
RecordJson text_style_serialize(const TextStyle& style) {
    return records::write_record<TextStyle>(style, kTextStyleFields);
}
RecordJson digital_signature_serialize(const DigitalSignature& signature) {
    return records::write_record<DigitalSignature>(signature, kDigitalSignatureFields);
}
RecordJson document_watermark_serialize(const DocumentWatermark& watermark) {
    return records::write_record<DocumentWatermark>(watermark, kDocumentWatermarkFields);
}

}  // namespace tarvo::office
