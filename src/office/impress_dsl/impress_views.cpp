/*
 * Turns a deck into the editor's JSON and builds a deck from Markdown. Markdown is cut into
 * sections at each "\n---". read_section_line fills a Section from each line of a section, and
 * every Section becomes a title slide or a content slide. The JSON writers use ordered_json, so
 * keys appear in the order written.
 */
#include "office/impress_dsl/impress_views.hpp"

#include "office/dsl/dsl_lines.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

using Json = nlohmann::ordered_json;

std::string text_or_empty(const OptionalText& text) { return text.value_or(""); }

struct Section {
    std::string title;
    OptionalText subtitle;
    std::vector<std::string> bullets;
    std::string notes;
};

// Each search resumes at the erase point, so text before that point is not searched again.
std::string remove_all(std::string text, std::string_view what) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

// Classifies one Markdown line. "# " sets the title, and a later one overwrites it. Only the first
// "## " becomes the subtitle. "- " and "* " add bullets. Comment lines holding "notes:" and ">
// Catatan:" or "> Note:" lines append a note ending in a newline. Otherwise the first non-blank
// plain line after the title, before any subtitle or bullet, becomes the subtitle exactly as
// written, without trimming.
void read_section_line(Section& section, std::string_view line) {
    if (line.starts_with("# ")) {
        section.title = trim_white_space(line.substr(2));
    } else if (line.starts_with("## ") && !section.subtitle) {
        section.subtitle = std::string(trim_white_space(line.substr(3)));
    } else if (line.starts_with("- ") || line.starts_with("* ")) {
        section.bullets.emplace_back(trim_white_space(line.substr(2)));
    } else if (line.starts_with("<!--") && line.find("notes:") != std::string_view::npos) {
        // Removes every "<!--", "-->" and "notes:" anywhere in the line, not only at its ends,
        // then trims what is left.
        std::string note = remove_all(remove_all(remove_all(std::string(line), "<!--"), "-->"), "notes:");
        section.notes += std::string(trim_white_space(note)) + "\n";
    } else if (line.starts_with("> Catatan:") || line.starts_with("> Note:")) {
        section.notes += std::string(trim_white_space(line.substr(line.find(':') + 1))) + "\n";
    } else if (!section.title.empty() && !section.subtitle && section.bullets.empty() && !line.starts_with('#') &&
               !trim_white_space(line).empty()) {
        // A blank line after the heading leaves room for the text line below it.
        section.subtitle = std::string(line);
    }
}

}  // namespace

Json impress_kpi_card_to_json_value(const ImpressKpiCard& card) {
    return Json{{"label", card.label}, {"value", card.value}, {"subtext", card.subtext}, {"positive", card.positive}};
}

// Absent optional texts become "", and custom_bg becomes null, so a consumer cannot tell an empty
// subtitle from a missing one.
Json impress_slide_to_json_value(const ImpressSlide& slide) {
    Json cards = Json::array();
    for (const ImpressKpiCard& card : slide.kpi_cards) cards.push_back(impress_kpi_card_to_json_value(card));
    return Json{{"layout", slide.layout},
                {"title", slide.title},
                {"subtitle", text_or_empty(slide.subtitle)},
                {"bullets", slide.bullets},
                {"leftTitle", text_or_empty(slide.left_title)},
                {"leftBullets", slide.left_bullets},
                {"rightTitle", text_or_empty(slide.right_title)},
                {"rightBullets", slide.right_bullets},
                {"kpiCards", std::move(cards)},
                {"notes", text_or_empty(slide.notes)},
                {"hidden", slide.hidden},
                {"customBg", slide.custom_bg ? Json(*slide.custom_bg) : Json(nullptr)}};
}

Json impress_deck_to_json_value(const ImpressDeck& deck) {
    Json slides = Json::array();
    for (const ImpressSlide& slide : deck.slides) slides.push_back(impress_slide_to_json_value(slide));
    return Json{{"title", deck.title},
                {"author", deck.author},
                {"theme", deck.theme},
                {"aspectRatio", deck.aspect_ratio},
                {"slides", std::move(slides)}};
}

ImpressDeck impress_import_markdown(std::string_view markdown, const std::optional<std::string>& title) {
    ImpressDeck deck = impress_deck_new(title.value_or("Presentasi Markdown"));
    // impress_deck_new adds an opening title slide, which is dropped here so that only the
    // Markdown sections become slides.
    deck.slides.clear();
    size_t number = 0;
    size_t start = 0;
    // Using <= lets the loop run again when the text ends right after a separator; the empty piece
    // is then skipped.
    while (start <= markdown.size()) {
        // The separator needs the preceding newline, so a "---" at the very start of the text does
        // not split it. Skipping its four characters leaves the rest of that line, such as a fifth
        // "-", at the start of the next piece.
        const size_t separator = markdown.find("\n---", start);
        const size_t end = separator == std::string_view::npos ? markdown.size() : separator;
        const std::string_view piece = markdown.substr(start, end - start);
        if (!piece.empty()) {
            Section section;
            for (const std::string_view line : dsl_split_lines(piece)) read_section_line(section, line);
            // number counts pieces, including empty ones. For "# A\nB\n---\n- x" the second piece
            // has no title, so it is named "Slide 2" and carries the bullet x.
            std::string slide_title = section.title.empty() ? "Slide " + std::to_string(number + 1) : section.title;
            const std::string_view notes_text = trim_white_space(section.notes);
            OptionalText notes = notes_text.empty() ? std::nullopt : OptionalText(std::string(notes_text));
            // Only the first piece can become a title slide, and only when it has no bullets. Its
            // plain line, like B above, becomes the subtitle.
            if (number == 0 && section.bullets.empty())
                deck.slides.push_back(
                    impress_title_slide_new(std::move(slide_title), std::move(section.subtitle), std::move(notes)));
            else
                deck.slides.push_back(impress_content_slide_new(std::move(slide_title), std::move(section.subtitle),
                                                                std::move(section.bullets), std::move(notes)));
        }
        if (separator == std::string_view::npos) break;
        start = separator + 4;
        ++number;
    }
    // Text with no non-empty piece still yields one title slide bearing the deck title.
    if (deck.slides.empty()) deck.slides.push_back(impress_title_slide_new(deck.title, std::nullopt, std::nullopt));
    return deck;
}

}  // namespace tarvo::office
