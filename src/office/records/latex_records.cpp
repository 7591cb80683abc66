// The field tables of the LaTeX document and the reading of its blocks: one
// unnamed value under the variant's name ({"Section": "Pendahuluan"},
// {"Itemize": ["a", "b"]}), or the named fields of a table.
#include "office/records/latex_records.hpp"

namespace tarvo::office {

namespace records {
// Binds LatexElement to the two functions below, so each entry of LatexDocument::elements is read
// and written as a one-key variant object.
template <>
struct Codec<LatexElement> : FunctionCodec<LatexElement, latex_element_deserialize, latex_element_serialize> {};
}  // namespace records

namespace {

// Same order as LatexElement::Kind: an index found here is cast to Kind on reading, and a Kind is
// cast back to an index on writing, so "Table" at index 5 is Kind::Table.
constexpr std::string_view kLatexElementVariants[] = {"Section",    "Subsection", "Paragraph", "Equation",
                                                      "InlineMath", "Table",      "Itemize"};

constexpr records::Field<LatexTable> kLatexTableFields[] = {
    records::field<&LatexTable::headers>("headers"),
    records::field<&LatexTable::rows>("rows"),
};

// elements holds LatexElement values, each in the variant form read and written below.
constexpr records::Field<LatexDocument> kLatexDocumentFields[] = {
    records::field<&LatexDocument::documentclass>("documentclass"),
    records::field<&LatexDocument::title>("title"),
    records::field<&LatexDocument::author>("author"),
    records::field<&LatexDocument::date>("date"),
    records::field<&LatexDocument::elements>("elements"),
};

}  // namespace

// The date is the literal text \today, not a computed date.
LatexDocument latex_document_new(std::string_view title, std::string_view author) {
    return LatexDocument{"article", std::string(title), std::string(author), "\\today", {}};
}

ReadResult<LatexElement> latex_element_deserialize(const RecordJson& json) {
    // On failure its error is passed on; on success index points into kLatexElementVariants.
    auto access = records::access_variant(json, "LatexElement", kLatexElementVariants);
    if (!access) return Err(access.release_error());
    LatexElement element;
    element.kind = static_cast<LatexElement::Kind>(access.value().index);
    const std::string_view variant = kLatexElementVariants[access.value().index];
    // A Table needs a body object, read field by field as a LatexTable; text and items stay empty.
    if (element.kind == LatexElement::Kind::Table) {
        auto body = records::require_body(access.value(), "LatexElement", variant);
        if (!body) return Err(body.release_error());
        auto table = records::read_record_object<LatexTable>(*body.value(), "LatexElement::Table", kLatexTableFields);
        if (!table) return Err(table.release_error());
        element.table = table.release_value();
        return element;
    }
    // Itemize takes its payload as a list of strings; text and table stay empty.
    if (element.kind == LatexElement::Kind::Itemize) {
        auto items = records::read_payload<std::vector<std::string>>(access.value(), "LatexElement", variant);
        if (!items) return Err(items.release_error());
        element.items = items.release_value();
        return element;
    }
    // The five remaining kinds, Section to InlineMath, read a single string into text.
    auto text = records::read_payload<std::string>(access.value(), "LatexElement", variant);
    if (!text) return Err(text.release_error());
    element.text = text.release_value();
    return element;
}

RecordJson latex_element_serialize(const LatexElement& element) {
    RecordJson out = RecordJson::object();
    // Only the member that kind selects is written: a Paragraph's items or a Section's table are
    // not kept.
    const std::string_view variant = kLatexElementVariants[static_cast<size_t>(element.kind)];
    switch (element.kind) {
        case LatexElement::Kind::Table:
            out.emplace(variant, records::write_record<LatexTable>(element.table, kLatexTableFields));
            break;
        case LatexElement::Kind::Itemize: out.emplace(variant, element.items); break;
        // default covers Section, Subsection, Paragraph, Equation and InlineMath.
        default: out.emplace(variant, element.text); break;
    }
    return out;
}

ReadResult<LatexDocument> latex_document_from_json_value(const RecordJson& json) {
    return records::read_record<LatexDocument>(json, "LatexDocument", kLatexDocumentFields);
}
RecordJson latex_document_serialize(const LatexDocument& doc) {
    return records::write_record<LatexDocument>(doc, kLatexDocumentFields);
}

}  // namespace tarvo::office
