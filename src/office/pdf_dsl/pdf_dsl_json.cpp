/*
 * Turns a PDF-language document into one ordered JSON object. The pages go to pagesData, with
 * their paragraph list as body. A visitor sorts each page's placed elements into per-kind layers
 * keyed by the page number as text. Notes gather into one document-wide comments list that records
 * their page. The ordered JSON type keeps keys in insertion order, so the output follows the order
 * written below.
 */
#include "office/pdf_dsl/pdf_dsl_json.hpp"

#include <cmath>
#include <string>

namespace tarvo::office {

namespace {

using Json = nlohmann::ordered_json;

// JSON cannot hold NaN or infinity, so those become null; finite floats are widened to double,
// which is exact.
Json position(float x) { return std::isfinite(x) ? Json(static_cast<double>(x)) : Json(nullptr); }

// The three layers of one page; a fresh set is made per page, so each page's arrays hold only its
// own elements.
struct PageLayers {
    Json redactions = Json::array();
    Json stamps = Json::array();
    Json signatures = Json::array();
};

// Visitor that routes each element to its layer; comments is shared across pages, so notes from
// every page land in one array, each tagged with page_number.
struct ElementSorter {
    PageLayers& layers;
    Json& comments;
    uint64_t page_number;

    // Paragraph elements are skipped because their text already reaches the JSON through the
    // page's paragraph list as body.
    void operator()(const PdfDslParagraph&) const {}
    void operator()(const PdfDslRedactionBox& b) const {
        layers.redactions.push_back(
            Json{{"x", position(b.x)}, {"y", position(b.y)}, {"w", position(b.w)}, {"h", position(b.h)}, {"label", b.label}});
    }
    void operator()(const PdfDslStamp& s) const {
        layers.stamps.push_back(Json{{"type", s.type}, {"x", position(s.x)}, {"y", position(s.y)}, {"label", s.label}});
    }
    void operator()(const PdfDslPqcSignature& s) const {
        layers.signatures.push_back(Json{{"signer", s.signer},
                                         {"role", s.role},
                                         {"algorithm", s.algorithm},
                                         {"timestamp", s.timestamp},
                                         {"signature_hex", s.signature_hex},
                                         {"x", position(s.x)},
                                         {"y", position(s.y)}});
    }
    void operator()(const PdfDslNote& n) const {
        comments.push_back(Json{{"id", n.id},
                                {"page", page_number},
                                {"x", position(n.x)},
                                {"y", position(n.y)},
                                {"author", n.author},
                                {"date", n.date},
                                {"text", n.text}});
    }
};

Json signature_meta(const PqcSignatureMeta& meta) {
    return Json{{"signer_name", meta.signer_name},
                {"signer_role", meta.signer_role},
                {"algorithm", meta.algorithm},
                {"timestamp", meta.timestamp},
                {"signature_hex", meta.signature_hex},
                {"document_digest_sha256", meta.document_digest_sha256},
                {"is_valid", meta.is_valid}};
}

}  // namespace

Json pdf_dsl_document_to_json_value(const PdfDslDocument& document) {
    Json pages = Json::array();
    for (const PdfDslPage& page : document.pages)
        pages.push_back(Json{{"pageNumber", page.number},
                             {"title", page.title},
                             {"header", page.heading},
                             {"body", page.paragraphs}});
    // Objects keyed by page number as text, e.g. page 3 under "3"; two pages with the same number
    // share a key, and the later page's arrays replace the earlier ones.
    Json redactions = Json::object();
    Json stamps = Json::object();
    Json signatures = Json::object();
    Json comments = Json::array();
    // Every page gets a key in all three layers, with an empty array when it has no element of
    // that kind.
    for (const PdfDslPage& page : document.pages) {
        PageLayers layers;
        for (const PdfDslElement& element : page.elements)
            std::visit(ElementSorter{layers, comments, page.number}, element);
        const std::string key = std::to_string(page.number);
        redactions[key] = std::move(layers.redactions);
        stamps[key] = std::move(layers.stamps);
        signatures[key] = std::move(layers.signatures);
    }
    return Json{{"title", document.title},
                {"author", document.author},
                {"organization", document.organization},
                {"pageSize", document.page_size},
                {"watermark", document.watermark ? Json(*document.watermark) : Json(nullptr)},
                {"pagesData", std::move(pages)},
                {"manualRedactions", std::move(redactions)},
                {"rubberStamps", std::move(stamps)},
                {"digitalSignatures", std::move(signatures)},
                {"comments", std::move(comments)},
                {"securityPdp", document.security_pdp},
                {"pqcSigned", document.pqc_signed},
                {"pqcMeta", document.pqc_meta ? signature_meta(*document.pqc_meta) : Json(nullptr)}};
}

}  // namespace tarvo::office
