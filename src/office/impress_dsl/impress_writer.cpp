/*
 * Writes a deck back as slide language text. The deck header comes first, then one block per
 * slide, named by its layout. Each block collects its entries as strings: the title, the subtitle,
 * the layout's own entries and the notes. The block writer then puts each entry on its own line
 * with a comma after all but the last.
 */
#include "office/impress_dsl/impress_writer.hpp"

namespace tarvo::office {

namespace {

// Only double quotes get a backslash. For example, say "hi" becomes "say \"hi\"".
std::string dsl_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string dsl_list(const std::vector<std::string>& items) {
    std::string out = "[";
    bool first = true;
    for (const std::string& quoted : dsl_quote_string_list(items)) {
        if (!first) out += ", ";
        out += quoted;
        first = false;
    }
    return out + "]";
}

// The entries of one slide block; the comma between them is added when the
// block is written.  A multi-line entry (the card list) is one string.
void dsl_optional(std::vector<std::string>& entries, std::string_view key, const std::optional<std::string>& value) {
    if (value) entries.push_back(std::string(key) + ": " + dsl_quoted(*value));
}

// The card list is one entry spanning several lines. Its cards are indented 12 and its closing
// bracket 8, in line with the other entries. positive is written as benar or salah.
std::string dsl_cards(const std::vector<ImpressKpiCard>& cards) {
    std::string out = "kartu: [\n";
    for (size_t i = 0; i < cards.size(); ++i) {
        const ImpressKpiCard& card = cards[i];
        out += "            { label: " + dsl_quoted(card.label) + ", nilai: " + dsl_quoted(card.value) +
               ", subteks: " + dsl_quoted(card.subtext) + ", positif: " + (card.positive ? "benar" : "salah") + " }";
        if (i + 1 < cards.size()) out += ',';
        out += '\n';
    }
    return out + "        ]";
}

}  // namespace

std::vector<std::string> dsl_quote_string_list(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const std::string& item : items) out.push_back(dsl_quoted(item));
    return out;
}

std::string deck_to_slide_dsl(const ImpressDeck& deck) {
    std::string out = "presentasi {\n";
    out += "    judul: " + dsl_quoted(deck.title) + ",\n";
    out += "    penulis: " + dsl_quoted(deck.author) + ",\n";
    // Theme and ratio are placed between quotes as they stand, without going through dsl_quoted.
    out += "    tema: \"" + deck.theme + "\",\n";
    out += "    rasio: \"" + deck.aspect_ratio + "\",\n\n";
    for (const ImpressSlide& slide : deck.slides) {
        // Entry order is always title, optional subtitle, layout entries, optional notes. A
        // missing optional text writes no entry at all.
        std::vector<std::string> entries{"judul: " + dsl_quoted(slide.title)};
        dsl_optional(entries, "subjudul", slide.subtitle);
        // Any layout other than "kpi", "title" or "two-column" is written as a content block with
        // its bullets. A title block writes no list.
        std::string_view opening = "slide_konten(";
        if (slide.layout == "kpi") {
            opening = "slide_kpi(";
            entries.push_back(dsl_cards(slide.kpi_cards));
        } else if (slide.layout == "title") {
            opening = "slide_judul(";
        } else if (slide.layout == "two-column") {
            opening = "slide_dua_kolom(";
            dsl_optional(entries, "kiri_judul", slide.left_title);
            entries.push_back("kiri_poin: " + dsl_list(slide.left_bullets));
            dsl_optional(entries, "kanan_judul", slide.right_title);
            entries.push_back("kanan_poin: " + dsl_list(slide.right_bullets));
        } else {
            entries.push_back("poin: " + dsl_list(slide.bullets));
        }
        dsl_optional(entries, "catatan", slide.notes);
        out += "    " + std::string(opening) + "\n";
        // The comma is added when writing rather than stored, so the last entry never gets one.
        for (size_t i = 0; i < entries.size(); ++i) {
            out += "        " + entries[i];
            if (i + 1 < entries.size()) out += ',';
            out += '\n';
        }
        out += "    )\n\n";
    }
    return out + "}\n";
}

}  // namespace tarvo::office
