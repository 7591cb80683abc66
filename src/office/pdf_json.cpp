// The field tables of the PDF document's records.
#include "office/pdf_json.hpp"

namespace tarvo::office {

namespace records {

// Each specialisation binds a record type to its reader and writer below. A field of that type
// inside another table (the document's pages, bookmarks and page size, or a page's elements and
// links) therefore goes through the same functions as a record read alone.
template <>
struct Codec<PdfPage> : FunctionCodec<PdfPage, pdf_page_from_json_value, pdf_page_serialize> {};
template <>
struct Codec<PdfBookmark> : FunctionCodec<PdfBookmark, pdf_bookmark_from_json_value, pdf_bookmark_serialize> {};
template <>
struct Codec<PdfLinkAnnotation>
    : FunctionCodec<PdfLinkAnnotation, pdf_link_annotation_from_json_value, pdf_link_annotation_serialize> {};
template <>
struct Codec<PdfElement> : FunctionCodec<PdfElement, pdf_element_deserialize, pdf_element_serialize> {};
template <>
struct Codec<PageSize> : FunctionCodec<PageSize, page_size_deserialize, page_size_serialize> {};

// The JSON keys of PdfElement's alternatives, in the variant's own order, so each name stands at
// the index of the alternative it tags. A new alternative needs its name added at the same place.
template <>
struct VariantNames<PdfElement> {
    static constexpr std::string_view kName = "PdfElement";
    static constexpr std::string_view kVariants[] = {"Text", "Line", "Rectangle", "Polygon", "RoundedRectangle"};
};

// Each element body lists its fields in member order. Per the header, positional arrays are read
// in this order, so reordering a table changes which slot fills which member for arrays already
// written.
template <>
struct BodyFields<PdfText> {
    static constexpr Field<PdfText> kFields[] = {
        field<&PdfText::text>("text"),           field<&PdfText::font_size>("font_size"),
        field<&PdfText::x>("x"),                 field<&PdfText::y>("y"),
        field<&PdfText::bold>("bold"),           field<&PdfText::italic>("italic"),
        field<&PdfText::monospace>("monospace"), field<&PdfText::color_rgb>("color_rgb"),
    };
};
template <>
struct BodyFields<PdfLine> {
    static constexpr Field<PdfLine> kFields[] = {
        field<&PdfLine::x1>("x1"), field<&PdfLine::y1>("y1"),       field<&PdfLine::x2>("x2"),
        field<&PdfLine::y2>("y2"), field<&PdfLine::width>("width"), field<&PdfLine::color_rgb>("color_rgb"),
    };
};
template <>
struct BodyFields<PdfRectangle> {
    static constexpr Field<PdfRectangle> kFields[] = {
        field<&PdfRectangle::x>("x"),       field<&PdfRectangle::y>("y"),
        field<&PdfRectangle::w>("w"),       field<&PdfRectangle::h>("h"),
        field<&PdfRectangle::fill>("fill"), field<&PdfRectangle::color_rgb>("color_rgb"),
    };
};
template <>
struct BodyFields<PdfPolygon> {
    static constexpr Field<PdfPolygon> kFields[] = {
        field<&PdfPolygon::points>("points"),
        field<&PdfPolygon::fill>("fill"),
        field<&PdfPolygon::color_rgb>("color_rgb"),
    };
};
template <>
struct BodyFields<PdfRoundedRectangle> {
    static constexpr Field<PdfRoundedRectangle> kFields[] = {
        field<&PdfRoundedRectangle::x>("x"),           field<&PdfRoundedRectangle::y>("y"),
        field<&PdfRoundedRectangle::w>("w"),           field<&PdfRoundedRectangle::h>("h"),
        field<&PdfRoundedRectangle::radius>("radius"), field<&PdfRoundedRectangle::fill>("fill"),
        field<&PdfRoundedRectangle::color_rgb>("color_rgb"),
    };
};

}  // namespace records

namespace {

// Kept in the order of PageSize::Kind. The reader casts the matched index to a Kind, and the
// writer indexes this list by the Kind, so both rely on the two lists lining up.
constexpr std::string_view kPageSizeVariants[] = {"A4", "A4Landscape", "Letter", "Legal", "Custom"};

constexpr records::Field<PdfLinkAnnotation> kPdfLinkAnnotationFields[] = {
    records::field<&PdfLinkAnnotation::rect>("rect"),
    records::field<&PdfLinkAnnotation::uri>("uri"),
};

constexpr records::Field<PdfBookmark> kPdfBookmarkFields[] = {
    records::field<&PdfBookmark::title>("title"),
    records::field<&PdfBookmark::page_index>("page_index"),
    records::field<&PdfBookmark::y_pos>("y_pos"),
    records::field<&PdfBookmark::level>("level"),
};

constexpr records::Field<PdfPage> kPdfPageFields[] = {
    records::field<&PdfPage::elements>("elements"),
    records::field<&PdfPage::links>("links"),
};

// Lists every PdfDocument member, organization included, so a document keeps its organisation
// through JSON even though the PDF does not write it.
constexpr records::Field<PdfDocument> kPdfDocumentFields[] = {
    records::field<&PdfDocument::title>("title"),
    records::field<&PdfDocument::author>("author"),
    records::field<&PdfDocument::organization>("organization"),
    records::field<&PdfDocument::page_size>("page_size"),
    records::field<&PdfDocument::pages>("pages"),
    records::field<&PdfDocument::enable_auto_header_footer>("enable_auto_header_footer"),
    records::field<&PdfDocument::watermark_text>("watermark_text"),
    records::field<&PdfDocument::bookmarks>("bookmarks"),
};

}  // namespace

// Each reader shares its table with the matching writer, so a field added to a table is both read
// and written.
ReadResult<PdfDocument> pdf_document_from_json_value(const RecordJson& json) {
    return records::read_record<PdfDocument>(json, "PdfDocument", kPdfDocumentFields);
}
ReadResult<PdfPage> pdf_page_from_json_value(const RecordJson& json) {
    return records::read_record<PdfPage>(json, "PdfPage", kPdfPageFields);
}
ReadResult<PdfBookmark> pdf_bookmark_from_json_value(const RecordJson& json) {
    return records::read_record<PdfBookmark>(json, "PdfBookmark", kPdfBookmarkFields);
}
ReadResult<PdfLinkAnnotation> pdf_link_annotation_from_json_value(const RecordJson& json) {
    return records::read_record<PdfLinkAnnotation>(json, "PdfLinkAnnotation", kPdfLinkAnnotationFields);
}
ReadResult<PdfElement> pdf_element_deserialize(const RecordJson& json) {
    return records::VariantCodec<PdfElement>::read(json);
}

// Named sizes must carry no payload and map straight to their Kind; only Custom reads a payload, a
// [width, height] pair. Example: "Letter" gives Kind::Letter, and {"Custom": [500, 700]} gives a
// 500 by 700 page. An unknown name or a malformed payload returns the error its check produced.
ReadResult<PageSize> page_size_deserialize(const RecordJson& json) {
    auto access = records::access_variant(json, "PageSize", kPageSizeVariants);
    if (!access) return Err(access.release_error());
    const size_t index = access.value().index;
    const std::string_view variant = kPageSizeVariants[index];
    if (index != static_cast<size_t>(PageSize::Kind::Custom)) {
        auto unit = records::check_unit_payload(access.value(), "PageSize", variant);
        if (!unit) return Err(unit.release_error());
        return PageSize{static_cast<PageSize::Kind>(index)};
    }
    auto size = records::read_payload<std::pair<float, float>>(access.value(), "PageSize", variant);
    if (!size) return Err(size.release_error());
    // PageSize::custom sets the kind along with the sizes, so the result reads back as Custom.
    return PageSize::custom(size.value().first, size.value().second);
}

RecordJson pdf_document_serialize(const PdfDocument& doc) {
    return records::write_record<PdfDocument>(doc, kPdfDocumentFields);
}
RecordJson pdf_page_serialize(const PdfPage& page) { return records::write_record<PdfPage>(page, kPdfPageFields); }
RecordJson pdf_bookmark_serialize(const PdfBookmark& bookmark) {
    return records::write_record<PdfBookmark>(bookmark, kPdfBookmarkFields);
}
RecordJson pdf_link_annotation_serialize(const PdfLinkAnnotation& link) {
    return records::write_record<PdfLinkAnnotation>(link, kPdfLinkAnnotationFields);
}
RecordJson pdf_element_serialize(const PdfElement& element) { return records::VariantCodec<PdfElement>::write(element); }

// The mirror of page_size_deserialize. A named size becomes its bare name, dropping custom_width
// and custom_height, and Custom becomes a one-key object holding [width, height].
RecordJson page_size_serialize(const PageSize& size) {
    if (size.kind != PageSize::Kind::Custom) return kPageSizeVariants[static_cast<size_t>(size.kind)];
    RecordJson out = RecordJson::object();
    out.emplace("Custom",
                RecordJson::array({records::single_json(size.custom_width), records::single_json(size.custom_height)}));
    return out;
}

}  // namespace tarvo::office
