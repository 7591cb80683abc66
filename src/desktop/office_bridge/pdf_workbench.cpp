// The PDF workbench's commands: PDF-language text compiled to the editor's
// JSON, canonical text, a preview and a measured PDF; the editor's JSON
// written back as text; a document signed; one page drawn as SVG.
#include <cstdlib>

#include "base/utf8.hpp"
#include "desktop/office_bridge/frame.hpp"
#include "desktop/office_bridge/source_text.hpp"
#include "kripto/pure_crypto.hpp"
#include "office/pdf_dsl/pdf_dsl.hpp"
#include "office/pdf_dsl/pdf_dsl_json.hpp"
#include "office/pdf_dsl/pdf_dsl_writer.hpp"
#include "office/pdf_dsl/pdf_official.hpp"
#include "office/pdf_dsl/pdf_signature.hpp"
#include "office/pdf_dsl/pdf_svg.hpp"
#include "office/pdf_writer.hpp"

namespace tarvo::desktop {

namespace {

using office::PdfDslDocument;
using office::PdfDslPage;

// Any JSON number, narrowed to the model's float positions.
float payload_coordinate(const OJson& item, std::string_view key, float fallback) {
    // A missing key, a non-numeric value and a non-object item all fall back, so a bad box keeps
    // its default size rather than failing the export.
    if (!item.is_object()) return fallback;
    auto it = item.find(key);
    if (it == item.end() || !it->is_number()) return fallback;
    // Integers and decimals are both read as double before narrowing to float.
    return static_cast<float>(it->get<double>());
}

// The list member `key` of the layer map `layer`, or null.
const OJson* page_layer(const OJson& payload, std::string_view layer, const std::string& key) {
    const OJson* map = payload_object(payload, layer);
    // A missing layer map and a missing page entry both give null, which callers read as no
    // overlays.
    return map ? payload_array(*map, key) : nullptr;
}

// The page number comes from the entry's pageNumber when given, else from the 1-based position
// passed in. Overlay layers are looked up by that number as text, so page 3 reads
// manualRedactions["3"], rubberStamps["3"] and digitalSignatures["3"].
PdfDslPage page_from_json(const OJson& payload, const OJson& entry, uint64_t position) {
    const uint64_t number = payload_count(entry, "pageNumber").value_or(position);
    PdfDslPage page = office::pdf_dsl_page_new(number, payload_text(entry, "title").value_or(""),
                                               payload_text(entry, "header").value_or(""));
    for (const std::string& text : payload_texts(entry, "body")) office::pdf_dsl_page_add_paragraph(page, text);
    // The key is the page number, not the position, so two entries claiming the same pageNumber
    // both receive that page's overlays.
    const std::string key = std::to_string(number);
    // A redaction box without fields defaults to a 200 by 20 box at (50, 200) with the default
    // label.
    if (const OJson* boxes = page_layer(payload, "manualRedactions", key))
        for (const OJson& b : *boxes)
            office::pdf_dsl_page_add_redaction_box(page, payload_coordinate(b, "x", 50), payload_coordinate(b, "y", 200),
                                                   payload_coordinate(b, "w", 200), payload_coordinate(b, "h", 20),
                                                   payload_text(b, "label").value_or("SENSOR UU PDP"));
    if (const OJson* stamps = page_layer(payload, "rubberStamps", key))
        for (const OJson& s : *stamps) {
            // A stamp without a label shows its type, so {"type":"DRAFT"} is labelled DRAFT.
            std::string type = payload_text(s, "type").value_or("APPROVED");
            std::string label = payload_text(s, "label").value_or(type);
            office::pdf_dsl_page_add_stamp(page, std::move(type), payload_coordinate(s, "x", 400),
                                           payload_coordinate(s, "y", 700), std::move(label));
        }
    // Signature entries are placed as given; the hex defaults to empty, and nothing here signs or
    // checks it.
    if (const OJson* signatures = page_layer(payload, "digitalSignatures", key))
        for (const OJson& s : *signatures)
            office::pdf_dsl_page_add_pqc_signature(
                page, payload_text(s, "signer").value_or("Pejabat"), payload_text(s, "role").value_or("Auditor"),
                payload_text(s, "algorithm").value_or("ML-DSA-87"), payload_text(s, "timestamp").value_or("Sekarang"),
                payload_text(s, "signature_hex").value_or(""), payload_coordinate(s, "x", 380),
                payload_coordinate(s, "y", 140));
    return page;
}

// The signer named when the editor names none: the setting
// TARVO_OFFICE_PDF_SIGNER, or "Pejabat".
std::string default_pdf_signer() {
    const char* set = std::getenv("TARVO_OFFICE_PDF_SIGNER");
    // An unset or non-UTF-8 value falls back to the default name; the setting is read on each
    // call.
    return set != nullptr && utf8_is_valid(set) ? std::string(set) : std::string("Pejabat");
}

}  // namespace

// Unreadable sources and parse errors return early through TRY. Redaction, when asked for, runs
// before anything is rendered or serialized, so the PDF, its digest, the page JSON, the canonical
// text and the preview all show the redacted document.
Result<OJson, std::string> office_cmd_pdf_compile_dsl(const OJson& payload) {
    const std::string source = TRY(office_payload_source(payload, "Gagal membaca berkas DSL PDF: "));
    PdfDslDocument document = TRY(office::pdf_dsl_parse(source));
    const bool apply_pdp = payload_flag(payload, "apply_pdp").value_or(false);
    // With apply_pdp off, the reported count is 0.
    const uint64_t censored = apply_pdp ? office::pdf_redact_pdp(document) : 0;
    const std::string bytes = office::pdf_write_bytes(office::pdf_document_render_signed(document));
    auto preview = office::pdf_page_render_svg(document, 0);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = document.title;
    reply["total_halaman"] = static_cast<uint64_t>(document.pages.size());
    reply["pages_json"] = office::pdf_dsl_document_to_json_value(document);
    reply["pdf_bytes_len"] = static_cast<uint64_t>(bytes.size());
    reply["sha256"] = kripto::pure_sha256_hex(bytes);
    reply["tarvo_dsl"] = office::pdf_dsl_document_to_text(document);
    // Only the first page is previewed, and a preview failure becomes null instead of failing the
    // compile.
    reply["preview_svg"] = preview.is_ok() ? OJson(std::move(preview).value()) : OJson(nullptr);
    reply["sensor_pdp_diterapkan"] = apply_pdp;
    reply["total_item_disensor"] = censored;
    return reply;
}

Result<OJson, std::string> office_cmd_pdf_tandatangani_pqc(const OJson& payload) {
    const auto given_signer = payload_text(payload, "signer");
    // An explicit signer, even an empty one, takes precedence over the default.
    const std::string signer = given_signer ? *given_signer : default_pdf_signer();
    const std::string role = payload_text(payload, "role").value_or("Kepala Pusat Kriptografi DAVE");
    PdfDslDocument document;
    // Source text, when given, must parse; otherwise the official template is signed, with the
    // given or default title.
    if (const auto code = payload_text(payload, "code")) document = TRY(office::pdf_dsl_parse(*code));
    else document = office::pdf_official_document_new(payload_text(payload, "title").value_or("Dokumen Resmi Berdaulat"));
    // The signature block is taken before rendering. The reply returns its metadata and the
    // rendered size, not the PDF bytes.
    const office::PqcSignatureMeta meta = office::pdf_pqc_signature_block(document, signer, role);
    const std::string bytes = office::pdf_write_bytes(office::pdf_document_render_signed(document));
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = document.title;
    reply["penandatangan"] = signer;
    reply["peran"] = role;
    reply["algoritma"] = meta.algorithm;
    reply["waktu"] = meta.timestamp;
    reply["signature_hex"] = meta.signature_hex;
    reply["document_digest"] = meta.document_digest_sha256;
    reply["pdf_bytes_len"] = static_cast<uint64_t>(bytes.size());
    reply["total_halaman"] = static_cast<uint64_t>(document.pages.size());
    return reply;
}

// Builds text only. The template supplies the defaults, its pages are dropped, and pages are
// rebuilt from pagesData with positions counted from 1.
Result<OJson, std::string> office_cmd_pdf_export_dsl(const OJson& payload) {
    const std::string title = payload_text(payload, "title").value_or("Dokumen_TarvoPDF");
    PdfDslDocument document = office::pdf_official_document_new(title);
    document.author = payload_text(payload, "author").value_or("Tarvo Office Suite");
    document.organization = payload_text(payload, "organization").value_or("Dovodaridu Vavovidu Riruvarer");
    document.page_size = payload_text(payload, "pageSize").value_or("A4");
    // Kept optional, so an absent watermark stays absent rather than becoming empty text.
    document.watermark = payload_text(payload, "watermark");
    document.pages.clear();
    if (const OJson* pages = payload_array(payload, "pagesData")) {
        uint64_t position = 0;
        for (const OJson& entry : *pages) document.pages.push_back(page_from_json(payload, entry, ++position));
    }
    // An absent or empty pagesData still yields one page, numbered 1 and titled with the document
    // title.
    if (document.pages.empty()) document.pages.push_back(office::pdf_dsl_page_new(1, title, "LEMBAR DOKUMEN RESMI"));
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = title;
    reply["total_halaman"] = static_cast<uint64_t>(document.pages.size());
    reply["tarvo_dsl"] = office::pdf_dsl_document_to_text(document);
    return reply;
}

// Uses the same source-or-template choice as signing. page_index defaults to 0, the page the
// compile preview uses, and a render error is passed back with a prefix.
Result<OJson, std::string> office_cmd_pdf_render_svg_page(const OJson& payload) {
    const uint64_t index = payload_count(payload, "page_index").value_or(0);
    PdfDslDocument document;
    if (const auto code = payload_text(payload, "code")) document = TRY(office::pdf_dsl_parse(*code));
    else document = office::pdf_official_document_new("Dokumen Resmi TarvoPDF");
    auto svg = office::pdf_page_render_svg(document, index);
    if (!svg.is_ok()) return Err("Gagal me-render SVG halaman: " + svg.error());
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["page_index"] = index;
    reply["svg"] = std::move(svg).value();
    return reply;
}

}  // namespace tarvo::desktop
