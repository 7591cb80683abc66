// The slide view's commands: slide language or Markdown compiled into the
// editor's slide JSON, canonical text, a preview and a measured package; the
// editor's slide JSON back into slide language text; one slide as SVG.
#include "base/file_io.hpp"
#include "desktop/office_bridge/deck_assembly.hpp"
#include "desktop/office_bridge/frame.hpp"
#include "office/impress_dsl/impress_svg.hpp"
#include "office/impress_dsl/impress_views.hpp"
#include "office/impress_dsl/impress_writer.hpp"
#include "office/pptx/pptx_writer.hpp"

namespace tarvo::desktop {

namespace {

using office::ImpressDeck;

// Builds the whole PPTX package only to report its size in bytes; the package itself is discarded.
uint64_t pptx_length(const ImpressDeck& deck) {
    return office::pptx_write_package(impress_deck_from_dsl(deck)).size();
}

office::ImpressSlide slide_from_json(const OJson& element) {
    // A non-object element becomes an empty content slide instead of failing the export.
    if (!element.is_object()) return office::impress_content_slide_new("", std::nullopt, {}, std::nullopt);
    // A missing or non-text layout means "content", and so does any layout not matched below.
    const std::string layout = payload_text(element, "layout").value_or("content");
    std::string title = payload_text(element, "title").value_or("");
    auto subtitle = payload_text(element, "subtitle");
    auto notes = payload_text(element, "notes");
    if (layout == "title") return office::impress_title_slide_new(std::move(title), std::move(subtitle), std::move(notes));
    if (layout == "kpi") {
        std::vector<office::ImpressKpiCard> cards;
        // A card's missing text fields become empty and a missing positive flag means true. A card
        // that is not an object gets all of these defaults.
        if (const OJson* list = payload_array(element, "kpiCards"))
            for (const OJson& card : *list)
                cards.push_back({payload_text(card, "label").value_or(""), payload_text(card, "value").value_or(""),
                                 payload_text(card, "subtext").value_or(""),
                                 payload_flag(card, "positive").value_or(true)});
        return office::impress_kpi_slide_new(std::move(title), std::move(subtitle), std::move(cards),
                                             std::move(notes));
    }
    // The column titles stay optional, while missing or non-array bullet lists become empty.
    if (layout == "two-column")
        return office::impress_two_column_slide_new(
            std::move(title), std::move(subtitle), payload_text(element, "leftTitle"), payload_texts(element, "leftBullets"),
            payload_text(element, "rightTitle"), payload_texts(element, "rightBullets"), std::move(notes));
    return office::impress_content_slide_new(std::move(title), std::move(subtitle), payload_texts(element, "bullets"),
                                             std::move(notes));
}

}  // namespace

Result<OJson, std::string> office_cmd_impress_compile_dsl(const OJson& payload) {
    // Inline code wins: file_path is read only when code is absent or not text.
    std::optional<std::string> source = payload_text(payload, "code");
    if (!source) {
        const auto path = payload_text(payload, "file_path");
        if (!path) return Err(std::string("Parameter 'code' atau 'file_path' harus disediakan"));
        std::string text;
        std::string error;
        if (!read_utf8_file(*path, text, error)) return Err("Gagal membaca berkas DSL Impress: " + error);
        source = std::move(text);
    }
    // The parse has no error path here, so whatever text arrives becomes a deck.
    const ImpressDeck deck = office::impress_parse_dsl(*source);
    const uint64_t package_length = pptx_length(deck);
    auto preview = office::slide_render_svg(deck, 0);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = deck.title;
    reply["total_slide"] = static_cast<uint64_t>(deck.slides.size());
    reply["slides_json"] = office::impress_deck_to_json_value(deck);
    reply["pptx_bytes_len"] = package_length;
    reply["tarvo_dsl"] = office::deck_to_slide_dsl(deck);
    // A failed preview of slide 0 becomes null rather than failing the whole compile.
    reply["preview_svg"] = preview.is_ok() ? OJson(std::move(preview).value()) : OJson(nullptr);
    return reply;
}

Result<OJson, std::string> office_cmd_impress_import_markdown(const OJson& payload) {
    const auto markdown = payload_text(payload, "markdown");
    if (!markdown) return Err(std::string("Parameter 'markdown' harus disediakan"));
    // judul is optional and passed through as is; it is absent when missing or not text.
    const ImpressDeck deck = office::impress_import_markdown(*markdown, payload_text(payload, "judul"));
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = deck.title;
    reply["total_slide"] = static_cast<uint64_t>(deck.slides.size());
    reply["slides_json"] = office::impress_deck_to_json_value(deck);
    reply["pptx_bytes_len"] = pptx_length(deck);
    return reply;
}

Result<OJson, std::string> office_cmd_impress_export_dsl(const OJson& payload) {
    // The deck is read from the presentasi member when present, otherwise from the payload itself.
    // A non-object payload yields a deck built only from defaults.
    const OJson* source = &payload;
    if (payload.is_object())
        if (auto it = payload.find("presentasi"); it != payload.end()) source = &*it;
    ImpressDeck deck = office::impress_deck_new(payload_text(*source, "title").value_or("Presentasi_Tarvo"));
    // Drops any slides the new deck starts with, so the result holds only the payload's slides,
    // possibly none.
    deck.slides.clear();
    deck.theme = payload_text(*source, "theme").value_or("theme-executive-navy");
    deck.aspect_ratio = payload_text(*source, "aspectRatio").value_or("16:9");
    if (const OJson* slides = payload_array(*source, "slides"))
        for (const OJson& element : *slides) deck.slides.push_back(slide_from_json(element));
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = deck.title;
    reply["tarvo_dsl"] = office::deck_to_slide_dsl(deck);
    return reply;
}

Result<OJson, std::string> office_cmd_impress_render_slide_svg(const OJson& payload) {
    // slide_index must be an unsigned integer; a negative, fractional or missing index means slide
    // 0.
    const uint64_t index = payload_count(payload, "slide_index").value_or(0);
    ImpressDeck deck;
    // The source is chosen in order: code, then markdown, then a fresh default deck.
    if (const auto code = payload_text(payload, "code")) deck = office::impress_parse_dsl(*code);
    else if (const auto markdown = payload_text(payload, "markdown"))
        deck = office::impress_import_markdown(*markdown, std::nullopt);
    else deck = office::impress_deck_new("Presentasi_TarvoImpress");
    auto svg = office::slide_render_svg(deck, index);
    // An index the renderer rejects comes back as an error with the renderer's message appended.
    if (!svg.is_ok()) return Err("Gagal me-render SVG slide: " + svg.error());
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["slide_index"] = index;
    reply["svg"] = std::move(svg).value();
    return reply;
}

}  // namespace tarvo::desktop
