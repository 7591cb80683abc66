// The PDF workbench's commands: the editor's document JSON written back as
// PDF-language text, and one page drawn as SVG.
#include "desktop/office_bridge/frame.hpp"
#include "office/pdf_dsl/pdf_dsl.hpp"
#include "office/pdf_dsl/pdf_dsl_writer.hpp"
#include "office/pdf_dsl/pdf_svg.hpp"

namespace tarvo::desktop {

namespace {

using office::PdfDslDocument;
using office::PdfDslPage;

// Any JSON number, narrowed to the model's float positions.
float payload_coordinate(const OJson& item, std::string_view key, float fallback) {
    if (!item.is_object()) return fallback;
    auto it = item.find(key);
    if (it == item.end() || !it->is_number()) return fallback;
    return static_cast<float>(it->get<double>());
}

// The list member `key` of the layer map `layer`, or null.
const OJson* page_layer(const OJson& payload, std::string_view layer, const std::string& key) {
    if (!payload.is_object()) return nullptr;
    auto map = payload.find(layer);
    if (map == payload.end() || !map->is_object()) return nullptr;
    auto list = map->find(key);
    if (list == map->end() || !list->is_array()) return nullptr;
    return &*list;
}

PdfDslPage page_from_json(const OJson& payload, const OJson& entry, uint64_t position) {
    const uint64_t number = payload_count(entry, "pageNumber").value_or(position);
    PdfDslPage page = office::pdf_dsl_page_new(number, payload_text(entry, "title").value_or(""),
                                               payload_text(entry, "header").value_or(""));
    if (entry.is_object())
        if (auto body = entry.find("body"); body != entry.end() && body->is_array())
            for (const OJson& item : *body)
                if (item.is_string()) office::pdf_dsl_page_add_paragraph(page, item.get<std::string>());
    const std::string key = std::to_string(number);
    if (const OJson* boxes = page_layer(payload, "manualRedactions", key))
        for (const OJson& b : *boxes)
            office::pdf_dsl_page_add_redaction_box(page, payload_coordinate(b, "x", 50), payload_coordinate(b, "y", 200),
                                                   payload_coordinate(b, "w", 200), payload_coordinate(b, "h", 20),
                                                   payload_text(b, "label").value_or("SENSOR UU PDP"));
    if (const OJson* stamps = page_layer(payload, "rubberStamps", key))
        for (const OJson& s : *stamps) {
            std::string type = payload_text(s, "type").value_or("APPROVED");
            std::string label = payload_text(s, "label").value_or(type);
            office::pdf_dsl_page_add_stamp(page, std::move(type), payload_coordinate(s, "x", 400),
                                           payload_coordinate(s, "y", 700), std::move(label));
        }
    if (const OJson* signatures = page_layer(payload, "digitalSignatures", key))
        for (const OJson& s : *signatures)
            office::pdf_dsl_page_add_pqc_signature(
                page, payload_text(s, "signer").value_or("Pejabat"), payload_text(s, "role").value_or("Auditor"),
                payload_text(s, "algorithm").value_or("ML-DSA-87"), payload_text(s, "timestamp").value_or("Sekarang"),
                payload_text(s, "signature_hex").value_or(""), payload_coordinate(s, "x", 380),
                payload_coordinate(s, "y", 140));
    return page;
}

}  // namespace

Result<OJson, std::string> office_cmd_pdf_export_dsl(const OJson& payload) {
    const std::string title = payload_text(payload, "title").value_or("Dokumen_TarvoPDF");
    PdfDslDocument document = office::pdf_official_document_new(title);
    document.author = payload_text(payload, "author").value_or("Tarvo Office Suite");
    document.organization = payload_text(payload, "organization").value_or("Dovodaridu Vavovidu Riruvarer");
    document.page_size = payload_text(payload, "pageSize").value_or("A4");
    document.watermark = payload_text(payload, "watermark");
    document.pages.clear();
    if (payload.is_object())
        if (auto pages = payload.find("pagesData"); pages != payload.end() && pages->is_array()) {
            uint64_t position = 0;
            for (const OJson& entry : *pages) document.pages.push_back(page_from_json(payload, entry, ++position));
        }
    if (document.pages.empty()) document.pages.push_back(office::pdf_dsl_page_new(1, title, "LEMBAR DOKUMEN RESMI"));
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = title;
    reply["total_halaman"] = static_cast<uint64_t>(document.pages.size());
    reply["tarvo_dsl"] = office::pdf_dsl_document_to_text(document);
    return reply;
}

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
