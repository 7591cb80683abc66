/*
 * Reads a slide-deck description into an ImpressDeck and builds slides of four layouts.
 * impress_parse_dsl cuts the text to what lies inside a "presentasi {" frame when there is one,
 * reads header fields from the text before the first slide opener, then reads each opener's
 * parenthesised argument as key lines, bracketed lists and, for KPI slides, card lines.
 * OpenerFinder locates openers front to back, argument_end finds where each argument closes, and
 * read_slide passes the values, with fallback titles, to the slide constructors. A deck with no
 * readable slide gets one title slide.
 */
#include "office/impress_dsl/impress_dsl.hpp"

#include <array>

#include "base/unicode_case.hpp"
#include "office/dsl/dsl_lines.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

// The index into this array is the slide kind read_slide switches on, so the order must match its
// cases; each opener includes its "(", so a bare name starts no slide.
constexpr std::array<std::string_view, 4> kOpeners = {"slide_judul(", "slide_konten(", "slide_kpi(",
                                                       "slide_dua_kolom("};

// Only the one byte before is looked at.
bool escaped_at(std::string_view text, size_t i) { return i > 0 && text[i - 1] == '\\'; }

// The quoted value starting at the first double quote at or after `from`:
// up to the next unescaped quote, each backslash-quote pair one quote.
std::optional<std::string> quoted_after(std::string_view line, size_t from) {
    const size_t open = line.find('"', from);
    if (open == std::string_view::npos) return std::nullopt;
    std::string value;
    for (size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] == '"') {
            if (!escaped_at(line, i)) return value;
            // The backslash already appended is replaced by the quote; the value is never empty
            // here, since the byte after the opening quote follows that quote, not a backslash.
            // "a\"b" gives a"b; other backslashes stay as they are.
            value.back() = '"';
        } else {
            value += line[i];
        }
    }
    // No closing quote: no value.
    return std::nullopt;
}

// The index of the first line whose trimmed form is the key line of `key`.
std::optional<size_t> key_line(const std::vector<std::string_view>& lines, std::string_view key) {
    // First match wins; a later duplicate key line is ignored.
    for (size_t i = 0; i < lines.size(); ++i)
        if (dsl_is_key_line(trim_white_space(lines[i]), key)) return i;
    return std::nullopt;
}

// The value is the first quoted string on the key line itself; a key line without one gives
// nullopt and the caller's fallback applies.
OptionalText key_value(const std::vector<std::string_view>& lines, std::string_view key) {
    const auto at = key_line(lines, key);
    if (!at) return std::nullopt;
    return quoted_after(lines[*at], 0);
}

// The strings in double quotes between the list's "[" and the first "]"
// outside quotes.  A quote left open runs to the first "]" after it.
std::vector<std::string> list_value(const std::vector<std::string_view>& lines, std::string_view key) {
    const auto at = key_line(lines, key);
    if (!at) return {};
    std::string text;
    // Lines from the key line on are joined with single spaces until one holding a "]" anywhere,
    // quoted or not.
    for (size_t i = *at; i < lines.size(); ++i) {
        const std::string_view line = trim_white_space(lines[i]);
        if (i > *at) text += ' ';
        text += line;
        if (line.find(']') != std::string_view::npos) break;
    }
    const size_t open = text.find('[');
    if (open == std::string::npos) return {};
    std::vector<std::string> items;
    std::string item;
    std::optional<size_t> item_start;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        // Between items, text such as commas and spaces is skipped until the next quote or the
        // closing "]".
        if (!item_start) {
            if (c == ']') return items;
            if (c == '"') item_start = i;
        } else if (c == '"' && !escaped_at(text, i)) {
            items.push_back(std::move(item));
            item.clear();
            item_start.reset();
        } else if (c == '"') {
            // As in quoted_after, the backslash before an escaped quote becomes the quote.
            item.back() = '"';
        } else {
            item += c;
        }
    }
    // Text ending with an item still open yields the items closed so far when a "]" follows its
    // start: ["a", "b] gives just a. Without any closing "]" the list is empty.
    if (item_start && text.find(']', *item_start) != std::string::npos) return items;
    return {};
}

std::string text_or(OptionalText value, std::string fallback) { return value ? std::move(*value) : fallback; }

ImpressKpiCard read_card(std::string_view line) {
    // Each field is the first quoted string after the first occurrence of its key anywhere on the
    // line. {label: "Laba", nilai: "12%", positif: salah} gives a negative Laba card with value
    // 12% and empty subtext; "positif" is matched with exactly one space after the colon.
    const auto field = [&](std::string_view key, std::string fallback) {
        const size_t at = line.find(key);
        if (at == std::string_view::npos) return fallback;
        return text_or(quoted_after(line, at + key.size()), std::move(fallback));
    };
    const bool negative = line.find("positif: salah") != std::string_view::npos ||
                          line.find("positif: false") != std::string_view::npos;
    return ImpressKpiCard{field("label:", "Metrik"), field("nilai:", "0"), field("subteks:", ""), !negative};
}

std::vector<ImpressKpiCard> read_cards(const std::vector<std::string_view>& lines) {
    std::vector<ImpressKpiCard> cards;
    bool open = false;
    // Reading starts on the line after the first one beginning "kartu:", so a card on that same
    // line is not read. Each later line holding both braces is one card, a card spread over lines
    // is skipped, and a line starting with "]" ends the list.
    for (const std::string_view raw : lines) {
        const std::string_view line = trim_white_space(raw);
        if (!open) {
            open = line.starts_with("kartu:");
            continue;
        }
        if (line.empty()) continue;
        if (line.front() == ']') break;
        if (line.find('{') != std::string_view::npos && line.find('}') != std::string_view::npos)
            cards.push_back(read_card(line));
    }
    return cards;
}

ImpressSlide read_slide(size_t opener, std::string_view argument) {
    const std::vector<std::string_view> lines = dsl_split_lines(argument);
    const auto value = [&](std::string_view key) { return key_value(lines, key); };
    // Missing titles fall back per layout; missing optional fields stay nullopt and missing lists
    // stay empty.
    switch (opener) {
        case 0: return impress_title_slide_new(text_or(value("judul"), "Judul Slide"), value("subjudul"), value("catatan"));
        case 1:
            return impress_content_slide_new(text_or(value("judul"), "Judul Konten"), value("subjudul"),
                                             list_value(lines, "poin"), value("catatan"));
        case 2:
            return impress_kpi_slide_new(text_or(value("judul"), "Dashboard Metrik"), value("subjudul"),
                                         read_cards(lines), value("catatan"));
        default:
            return impress_two_column_slide_new(text_or(value("judul"), "Perbandingan Kolom"), value("subjudul"),
                                                value("kiri_judul"), list_value(lines, "kiri_poin"),
                                                value("kanan_judul"), list_value(lines, "kanan_poin"),
                                                value("catatan"));
    }
}

std::string theme_class(std::string_view value) {
    // Any of a row's three names, compared after lower-casing, gives that row's class: "Dark" and
    // "theme-dark-modern" both give theme-dark-modern, while an unknown "Ocean" passes through as
    // "ocean".
    std::string lower = utf8_to_lower(value);
    static constexpr std::array<std::array<std::string_view, 3>, 4> kThemes = {{
        {"navy", "executive", "theme-executive-navy"},
        {"dark", "modern", "theme-dark-modern"},
        {"emerald", "fintech", "theme-emerald-fintech"},
        {"gold", "raverazad", "theme-raverazad-gold"},
    }};
    for (const auto& names : kThemes)
        for (std::string_view name : names)
            if (lower == name) return std::string(names[2]);
    return lower;
}

void read_header(ImpressDeck& deck, std::string_view header) {
    // Lines are matched by prefix and take their first quoted string. A later line overwrites an
    // earlier one, and a line without quotes leaves its field as it was, except tema, which then
    // falls back to the navy class.
    for (const std::string_view raw : dsl_split_lines(header)) {
        const std::string_view line = trim_white_space(raw);
        std::string* field = nullptr;
        if (line.starts_with("judul:")) field = &deck.title;
        else if (line.starts_with("penulis:")) field = &deck.author;
        else if (line.starts_with("rasio:")) field = &deck.aspect_ratio;
        else if (line.starts_with("tema:")) {
            const auto value = quoted_after(line, 0);
            deck.theme = value ? theme_class(*value) : "theme-executive-navy";
            continue;
        } else {
            continue;
        }
        if (auto value = quoted_after(line, 0)) *field = std::move(*value);
    }
}

// The first opener at or after `from`: its index in kOpeners and position.
// Forms are read front to back, so each opener's next position is kept until
// reading passes it (and a missing opener is not searched for again).
class OpenerFinder {
public:
    explicit OpenerFinder(std::string_view body) : body_(body) {}

    // A cached position is searched again only when unknown or behind `from`; npos is kept, so an
    // opener absent once is never searched again. Calls must pass a `from` that never decreases,
    // as impress_parse_dsl does.
    std::optional<std::pair<size_t, size_t>> next(size_t from) {
        std::optional<std::pair<size_t, size_t>> first;
        for (size_t k = 0; k < kOpeners.size(); ++k) {
            std::optional<size_t>& seen = seen_[k];
            if (!seen || (*seen != std::string_view::npos && *seen < from)) seen = body_.find(kOpeners[k], from);
            if (*seen != std::string_view::npos && (!first || *seen < first->second)) first = {k, *seen};
        }
        return first;
    }

private:
    std::string_view body_;
    // nullopt: not searched yet; npos: not in the body.
    std::array<std::optional<size_t>, kOpeners.size()> seen_;
};

// The position of the ")" that closes the argument starting at `from`.
std::optional<size_t> argument_end(std::string_view body, size_t from) {
    // Depth starts at 1 for the opener's own "(", already passed; parentheses inside strings are
    // skipped, and a quote after a backslash neither opens nor closes one.
    int depth = 1;
    bool in_string = false;
    for (size_t i = from; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '"' && !escaped_at(body, i)) in_string = !in_string;
        else if (in_string) continue;
        else if (c == '(') ++depth;
        else if (c == ')' && --depth == 0) return i;
    }
    return std::nullopt;
}

}  // namespace

// Each constructor sets its layout name and the fields that layout uses, leaving the rest default.
ImpressSlide impress_title_slide_new(std::string title, OptionalText subtitle, OptionalText notes) {
    return ImpressSlide{.layout = "title", .title = std::move(title), .subtitle = std::move(subtitle),
                        .notes = std::move(notes)};
}

ImpressSlide impress_content_slide_new(std::string title, OptionalText subtitle, std::vector<std::string> bullets,
                                       OptionalText notes) {
    return ImpressSlide{.layout = "content", .title = std::move(title), .subtitle = std::move(subtitle),
                        .bullets = std::move(bullets), .notes = std::move(notes)};
}

ImpressSlide impress_kpi_slide_new(std::string title, OptionalText subtitle, std::vector<ImpressKpiCard> cards,
                                   OptionalText notes) {
    return ImpressSlide{.layout = "kpi", .title = std::move(title), .subtitle = std::move(subtitle),
                        .kpi_cards = std::move(cards), .notes = std::move(notes)};
}

ImpressSlide impress_two_column_slide_new(std::string title, OptionalText subtitle, OptionalText left_title,
                                          std::vector<std::string> left_bullets, OptionalText right_title,
                                          std::vector<std::string> right_bullets, OptionalText notes) {
    return ImpressSlide{.layout = "two-column",
                        .title = std::move(title),
                        .subtitle = std::move(subtitle),
                        .left_title = std::move(left_title),
                        .left_bullets = std::move(left_bullets),
                        .right_title = std::move(right_title),
                        .right_bullets = std::move(right_bullets),
                        .notes = std::move(notes)};
}

ImpressDeck impress_deck_new(std::string title) {
    // `title` is copied into the deck here before it is moved into the opening slide, so this
    // order keeps both.
    ImpressDeck deck{.title = title, .author = "Tarvo Raverazad Presentation Engine"};
    deck.slides.push_back(impress_title_slide_new(std::move(title), "Peta Jalan Transformasi Sistem Komputasi Berdaulat",
                                                  "Slide pembuka eksekutif."));
    return deck;
}

ImpressDeck impress_parse_dsl(std::string_view text) {
    std::string_view body = text;
    // The body after "presentasi {" runs to the last "}" in the text, so card braces inside it
    // stay in the body; without the frame the whole text is the body.
    if (const size_t frame = text.find("presentasi {"); frame != std::string_view::npos) {
        body = text.substr(frame + 12);
        if (const size_t close = body.rfind('}'); close != std::string_view::npos) body = body.substr(0, close);
    }
    ImpressDeck deck;
    OpenerFinder openers(body);
    auto opener = openers.next(0);
    // Only the text before the first opener is header; header lines after a slide are not read.
    read_header(deck, body.substr(0, opener ? opener->second : body.size()));
    while (opener) {
        // The argument starts just past the opener's "(".
        const size_t start = opener->second + kOpeners[opener->first].size();
        const auto end = argument_end(body, start);
        // An argument never closed ends reading; that slide and any after it are dropped.
        if (!end) break;
        deck.slides.push_back(read_slide(opener->first, body.substr(start, *end - start)));
        // Text between one slide's ")" and the next opener is ignored.
        opener = openers.next(*end + 1);
    }
    // The fallback slide takes the header's title, or the deck's default title when the header
    // sets none.
    if (deck.slides.empty()) deck.slides.push_back(impress_title_slide_new(deck.title, std::nullopt, std::nullopt));
    return deck;
}

}  // namespace tarvo::office
