// The deck commands and the assembly of a deck record from the slide
// language's deck.
#include "desktop/office_bridge/deck_assembly.hpp"
#include "desktop/office_bridge/frame.hpp"
#include "kripto/pure_crypto.hpp"
#include "office/pptx/pptx_writer.hpp"

namespace tarvo::desktop {

namespace {

using office::PptxPresentation;
using office::SlideTheme;

// A title slide with the deck title and the fixed subtitle, then one bullet
// slide per element of `slides`.
PptxPresentation deck_from_payload(const OJson& payload, std::string_view default_title, std::string_view subtitle) {
    // The title comes from "judul" or the caller's default, and the title slide reuses deck.title.
    PptxPresentation deck =
        office::pptx_presentation_new(payload_text(payload, "judul").value_or(std::string(default_title)));
    deck.slides.push_back(office::pptx_slide_title(deck.title, subtitle));
    // A missing "slides" array leaves only the title slide, so the count is never below 1. A slide
    // without "title" is called "Slide".
    if (const OJson* slides = payload_array(payload, "slides"))
        for (const OJson& slide : *slides)
            deck.slides.push_back(office::pptx_slide_bullets(payload_text(slide, "title").value_or("Slide"),
                                                             payload_texts(slide, "bullets")));
    return deck;
}

// Matching is exact and case-sensitive: an empty, unknown or differently cased name, such as
// "Theme-Dark-Modern", gives ExecutiveNavy.
SlideTheme slide_theme_named(std::string_view name) {
    if (name == "theme-dark-modern") return SlideTheme::DarkModern;
    if (name == "theme-emerald-fintech") return SlideTheme::EmeraldFintech;
    if (name == "theme-raverazad-gold") return SlideTheme::RaverazadGold;
    return SlideTheme::ExecutiveNavy;
}

// The layout is chosen by exact name, and any other value, empty included, becomes a bullet slide.
// The kpi slide is filled field by field on a default PptxSlide, so its other fields keep their
// defaults.
office::PptxSlide pptx_slide_from_dsl(const office::ImpressSlide& source) {
    office::PptxSlide slide;
    if (source.layout == "title") {
        slide = office::pptx_slide_title(source.title, source.subtitle.value_or(""));
    } else if (source.layout == "two-column") {
        slide = office::pptx_slide_two_columns(source.title, source.left_bullets, source.right_bullets);
    } else if (source.layout == "kpi") {
        std::vector<office::MetricKpiCard> cards;
        for (const office::ImpressKpiCard& card : source.kpi_cards)
            cards.push_back({card.label, card.value, card.subtext, card.positive});
        slide.layout = office::SlideLayout::KpiDashboard;
        slide.title = source.title;
        slide.kpi_metrics = std::move(cards);
    } else {
        slide = office::pptx_slide_bullets(source.title, source.bullets);
    }
    // Notes are set after the branch because the title, two-column and bullet branches replace the
    // whole slide.
    slide.notes = source.notes;
    return slide;
}

}  // namespace

// The output has one slide per source slide, in the same order; author and theme are copied
// across.
PptxPresentation impress_deck_from_dsl(const office::ImpressDeck& deck) {
    PptxPresentation out = office::pptx_presentation_new(deck.title);
    out.author = deck.author;
    out.theme = slide_theme_named(deck.theme);
    out.slides.reserve(deck.slides.size());
    for (const office::ImpressSlide& slide : deck.slides) out.slides.push_back(pptx_slide_from_dsl(slide));
    return out;
}

// The deck is built only so its slides can be counted; nothing is written.
Result<OJson, std::string> office_cmd_deck_buat_presentasi(const OJson& payload) {
    const PptxPresentation deck =
        deck_from_payload(payload, "Presentasi Baru", "Dibuat dengan TarvoImpress (LumoraDek Parity)");
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = deck.title;
    reply["total_slide"] = static_cast<uint64_t>(deck.slides.size());
    return reply;
}

// The package lives only in memory: its size and SHA-256 hex are reported and no file is made.
// nama_berkas is the deck title, which is "Presentasi.pptx" when "judul" is absent.
Result<OJson, std::string> office_cmd_deck_simpan_pptx(const OJson& payload) {
    const PptxPresentation deck = deck_from_payload(payload, "Presentasi.pptx", "Raverazad Deck Suite");
    const std::string package = office::pptx_write_package(deck);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["nama_berkas"] = deck.title;
    reply["total_slide"] = static_cast<uint64_t>(deck.slides.size());
    reply["ukuran_bytes"] = static_cast<uint64_t>(package.size());
    reply["sha256"] = kripto::pure_sha256_hex(package);
    return reply;
}

}  // namespace tarvo::desktop
