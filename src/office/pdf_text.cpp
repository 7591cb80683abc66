// The sanitiser, the width table, WinAnsi and the two line wrappers.
#include "office/pdf_text.hpp"

#include "base/utf8.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

// The characters WinAnsi places at 0x80 to 0x9F; 0 marks the five unassigned bytes.
constexpr char32_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// One substitution: a character and the ASCII text written in its place.
struct SymbolTag {
    char32_t c;
    std::string_view out;
    bool takes_variation_selector;  // also swallows a U+FE0F that follows
};

// Searched in order and the first match wins. Entries carrying a trailing space are written as a
// tag followed by the next word.
constexpr SymbolTag kSymbolTags[] = {
    {0x0009, "    ", false},       {0x000D, " ", false},        {0x00B1, "+/-", false},
    {0x00B5, "u", false},          {0x00D7, "x", false},        {0x00F7, "/", false},
    {0x2013, " - ", false},        {0x2014, " - ", false},      {0x2018, "'", false},
    {0x2019, "'", false},          {0x201C, "\"", false},       {0x201D, "\"", false},
    {0x2026, "...", false},        {0x2190, "<-", false},       {0x2192, "->", false},
    {0x2194, "<->", false},        {0x21D2, "=>", false},       {0x2260, "!=", false},
    {0x2264, "<=", false},         {0x2265, ">=", false},       {0x2696, "[VAR] ", true},
    {0x2699, "[SYS] ", true},      {0x26A0, "[WARN] ", true},   {0x26A1, "[DEV] ", false},
    {0x2705, "[OK] ", false},      {0x2713, "[V] ", false},     {0x2728, "[*] ", false},
    {0x274C, "[FAIL] ", false},    {0x1F310, "[WEB] ", false},  {0x1F389, "[*] ", false},
    {0x1F3A5, "[CAM] ", false},    {0x1F3AF, "[TARGET] ", false}, {0x1F3E2, "[CORP] ", false},
    {0x1F3F7, "[TAG] ", true},     {0x1F451, "[MASTER] ", false}, {0x1F4A1, "[INFO] ", false},
    {0x1F4BB, "[PC] ", false},     {0x1F4C1, "[DIR] ", false},  {0x1F4C4, "[DOC] ", false},
    {0x1F4CB, "[INFO] ", false},   {0x1F4CC, "[PIN] ", false},  {0x1F4DC, "[SCRIPT] ", false},
    {0x1F4E1, "[RADIO] ", false},  {0x1F4E6, "[PKG] ", false},  {0x1F4F1, "[APP] ", false},
    {0x1F50D, "[QA] ", false},     {0x1F512, "[TTE] ", false},  {0x1F5A5, "[MCR] ", true},
    {0x1F680, "[SPRINT] ", false}, {0x1F6E1, "[SEC] ", true},   {0x1F9E0, "[AI] ", false},
    {0x1F9EA, "[TEST] ", false},
};

constexpr char32_t kRegionalI = 0x1F1EE;
constexpr char32_t kRegionalD = 0x1F1E9;
constexpr char32_t kVariationSelector16 = 0xFE0F;

// Linear scan of the table; returns null when the character has no tag.
const SymbolTag* find_symbol_tag(char32_t c) {
    for (const SymbolTag& tag : kSymbolTags)
        if (tag.c == c) return &tag;
    return nullptr;
}

// Width in em of the ASCII characters the switch lists; everything else, digits included, takes
// the default 0.575. Space is 0.285, the value the wrappers use as their space width.
float ascii_width_em(char32_t c) {
    switch (c) {
    case '\'': case '`': case 'i': case 'j': case 'l':
        return 0.23f;
    case ' ': case '!': case ',': case '.': case '/': case ':': case ';': case 'I': case '[': case '\\': case ']':
    case '|':
        return 0.285f;
    case '(': case ')': case '-': case 'f': case 'r': case 't': case '{': case '}':
        return 0.345f;
    case '"':
        return 0.365f;
    case '*':
        return 0.4f;
    case 'J': case 'c': case 'k': case 's': case 'v': case 'x': case 'y': case 'z':
        return 0.515f;
    case '+': case '<': case '=': case '>': case 'L': case '~':
        return 0.6f;
    case 'F': case 'T': case 'Z':
        return 0.63f;
    case '&': case 'A': case 'B': case 'E': case 'K': case 'P': case 'S': case 'V': case 'X': case 'Y':
        return 0.685f;
    case 'C': case 'D': case 'H': case 'N': case 'R': case 'U': case 'w':
        return 0.745f;
    case 'G': case 'O': case 'Q':
        return 0.8f;
    case 'M': case 'm':
        return 0.86f;
    case '%':
        return 0.915f;
    case 'W':
        return 0.97f;
    case '@':
        return 1.045f;
    default:
        return 0.575f;
    }
}

// Returns -1 for anything that is not a hex digit, which pdf_parse_hex_color treats as a failure.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<uint8_t> winansi_encode(char32_t c) {
    // Characters below 0xA0, U+0080 to U+009F included, never take this branch; they are found
    // only if they appear in the high table.
    if (c >= 0xA0 && c <= 0xFF) return static_cast<uint8_t>(c);
    for (size_t i = 0; i < 32; ++i)
        if (kWinAnsiHigh[i] == c && c != 0) return static_cast<uint8_t>(0x80 + i);
    return std::nullopt;
}

char32_t winansi_decode(uint8_t byte) {
    // Assigned bytes in 0x80 to 0x9F map through the table. All other bytes, the unassigned ones
    // included, come back as the code point of the same value.
    if (byte >= 0x80 && byte <= 0x9F && kWinAnsiHigh[byte - 0x80] != 0) return kWinAnsiHigh[byte - 0x80];
    return byte;
}

std::string pdf_replace_symbols_with_tags(std::string_view text) {
    // Works on decoded code points, so each multi-byte character is looked at once.
    const std::u32string chars = decode_chars(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        // Tags are checked before the Latin-1 test, so a Latin-1 character listed in the table is
        // replaced and not kept. For example, "a→b" becomes "a->b", and a tab becomes four spaces.
        if (const SymbolTag* tag = find_symbol_tag(c)) {
            out += tag->out;
            // Only tags marked for it swallow a following U+FE0F. For any other character, a
            // following U+FE0F reaches the space branch and becomes a space.
            if (tag->takes_variation_selector && i + 1 < chars.size() && chars[i + 1] == kVariationSelector16) ++i;
        } else if (c == kRegionalI) {
            // Only the pair I, D (the flag) is shown; a lone I leaves no trace.
            if (i + 1 < chars.size() && chars[i + 1] == kRegionalD) {
                out += "[ID] ";
                ++i;
            }
        } else if (c < 0x100 || winansi_encode(c)) {
            utf8_append(out, c);
        } else {
            out += ' ';
        }
    }
    return out;
}

float pdf_char_width_em(char32_t c, bool bold) {
    // Non-ASCII characters all use 0.575 em except the bullet. Bold scales by 1.08, so 'W' in bold
    // is 0.97 × 1.08 ≈ 1.048 em.
    const float em = c < 0x7F ? ascii_width_em(c) : c == 0x2022 ? 0.4f : 0.575f;
    return bold ? em * 1.08f : em;
}

float pdf_measure_text_width(std::string_view text, float font_size, bool bold, bool monospace) {
    // Monospace counts code points, not bytes. For example, 10 characters at 8.5 points give 10 ×
    // 8.5 × 0.6 = 51.
    if (monospace) return static_cast<float>(utf8_length(text)) * font_size * 0.6f;
    float width = 0;
    for (size_t i = 0; i < text.size();) {
        // Steps by each decoded character's byte length, so a multi-byte character is measured
        // once.
        const Utf8Char c = utf8_decode(text, i);
        width += pdf_char_width_em(c.code_point, bold) * font_size;
        i += c.length;
    }
    return width;
}

std::optional<PdfRgb> pdf_parse_hex_color(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 3 && text.size() != 6) return std::nullopt;
    int digits[6];
    for (size_t i = 0; i < text.size(); ++i)
        if ((digits[i] = hex_digit(text[i])) < 0) return std::nullopt;
    PdfRgb rgb;
    for (size_t k = 0; k < 3; ++k) {
        // Three digits scale by 15 and six by 255. For example, "3a7" gives 0.2, 0.667 and 0.467,
        // and "ff8000" gives 1, 0.502 and 0.
        rgb[k] = text.size() == 3 ? static_cast<float>(digits[k]) / 15.0f
                                  : static_cast<float>(digits[2 * k] * 16 + digits[2 * k + 1]) / 255.0f;
    }
    return rgb;
}

std::vector<std::string> pdf_wrap_text_lines(std::string_view text, float max_width, float font_size, bool bold) {
    // Sanitising first turns a carriage return into a space, so the trim below strips it from a
    // CRLF line.
    const std::string clean = pdf_replace_symbols_with_tags(text);
    // Space width is ' ' from the width table (0.285 em), or 0.285 × 1.08 when bold.
    const float space_width = (bold ? 0.3078f : 0.285f) * font_size;
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t feed = clean.find('\n', start);
        const std::string_view piece =
            trim_white_space(std::string_view(clean).substr(start, feed == std::string::npos ? feed : feed - start));
        // A blank or all-white-space piece between line feeds gives an empty line, so blank lines
        // are kept.
        if (piece.empty()) {
            lines.emplace_back();
        } else {
            std::string line;
            float width = 0;
            for (const std::string& word : split_white_space(piece)) {
                const std::u32string chars = decode_chars(word);
                float word_width = 0;
                for (char32_t c : chars) word_width += pdf_char_width_em(c, bold) * font_size;
                // A word wider than the line flushes the open line and is then cut between
                // characters. Each new line takes at least one character even if that character
                // alone is too wide. The last piece stays open with its width, so the next word
                // can join it after a space.
                if (word_width > max_width) {
                    if (!line.empty()) lines.push_back(std::move(line));
                    line.clear();
                    width = 0;
                    for (char32_t c : chars) {
                        const float w = pdf_char_width_em(c, bold) * font_size;
                        if (width + w > max_width && !line.empty()) {
                            lines.push_back(std::move(line));
                            line.clear();
                            width = 0;
                        }
                        utf8_append(line, c);
                        width += w;
                    }
                } else if (!line.empty() && width + space_width + word_width <= max_width) {
                    line += ' ';
                    line += word;
                    width += space_width + word_width;
                } else {
                    if (!line.empty()) lines.push_back(std::move(line));
                    line = word;
                    width = word_width;
                }
            }
            if (!line.empty()) lines.push_back(std::move(line));
        }
        if (feed == std::string::npos) break;
        start = feed + 1;
    }
    return lines;
}

namespace {

// A word of rich text: its text and the style of its run, as a segment.
struct RichWord {
    // Carries the run's full style with the word as its text.
    RichTextSegment look;
    bool space_before = false;  // joined to the previous word of its line by a space
};

// Each run is sanitised on its own, so a tag never straddles two runs.
std::vector<RichWord> rich_words(const std::vector<TextRun>& runs, float base_font_size, PdfRgb default_color) {
    std::vector<RichWord> words;
    bool pending_space = false;
    for (const TextRun& run : runs) {
        const std::string text = pdf_replace_symbols_with_tags(run.text);
        if (text.empty()) continue;
        const TextStyle& style = run.style;
        RichTextSegment proto;
        proto.bold = style.bold;
        proto.italic = style.italic;
        proto.underline = style.underline;
        // Monospace comes from the run's flag or from a family name containing either of two
        // monospace names.
        proto.monospace = style.is_monospace || style.font_family.find("Courier") != std::string::npos ||
                          style.font_family.find("Consolas") != std::string::npos;
        const float size = style.font_size_pt;
        // Sizes of 0 or less, or exactly 10 or 11 points, fall back to base_font_size; any other
        // size is kept.
        proto.font_size = size > 0 && size != 10.0f && size != 11.0f ? size : base_font_size;
        std::optional<PdfRgb> color;
        // A colour that fails to parse falls back to default_color just like a missing one.
        if (style.color_hex) color = pdf_parse_hex_color(*style.color_hex);
        proto.color_rgb = color ? *color : default_color;
        proto.link_url = style.link_url;

        const std::vector<std::string> split = split_white_space(text);
        // A run of only white space adds no words but makes the next run's first word start with a
        // space.
        if (split.empty()) {
            pending_space = true;
            continue;
        }
        const std::u32string chars = decode_chars(text);
        for (size_t k = 0; k < split.size(); ++k) {
            // A word after the first in its run always gets a space. The first word gets one only
            // when earlier words exist and either the previous run ended in white space or this
            // run begins with it. So runs "foo" and "bar" join as "foobar", while "Hello " and
            // "world" join with a space. The very first word never has a space.
            RichWord word{proto, k > 0 || (!words.empty() && (pending_space || is_white_space(chars.front())))};
            word.look.text = split[k];
            words.push_back(std::move(word));
        }
        // Remembers a trailing space for the next run's first word.
        pending_space = is_white_space(chars.back());
    }
    return words;
}

// Compares every field except text; matching segments are merged into one.
bool same_look(const RichTextSegment& a, const RichTextSegment& b) {
    return a.bold == b.bold && a.italic == b.italic && a.monospace == b.monospace && a.underline == b.underline &&
           a.color_rgb == b.color_rgb && a.font_size == b.font_size && a.link_url == b.link_url;
}

// Copies the style and replaces only the text.
RichTextSegment segment_of(const RichTextSegment& look, std::string text) {
    RichTextSegment segment = look;
    segment.text = std::move(text);
    return segment;
}

}  // namespace

std::vector<RichTextLine> pdf_wrap_rich_text(const std::vector<TextRun>& runs, float max_width, float base_font_size,
                                             PdfRgb default_color) {
    std::vector<RichTextLine> lines;
    RichTextLine line;
    float width = 0;
    for (const RichWord& word : rich_words(runs, base_font_size, default_color)) {
        const RichTextSegment& look = word.look;
        const float s = look.font_size;
        const float word_width = pdf_measure_text_width(look.text, s, look.bold, look.monospace);
        // A word with no space before it costs no space width. Monospace uses 0.6 em and bold uses
        // 1.08 times the plain space.
        const float space_width =
            !word.space_before ? 0.0f : look.monospace ? 0.6f * s : look.bold ? 0.3078f * s : 0.285f * s;
        // Over-wide words ignore their space: each full piece becomes a line of its own, and the
        // last piece opens the next line with its width.
        if (word_width > max_width) {
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
            std::string piece;
            float piece_width = 0;
            for (char32_t c : decode_chars(look.text)) {
                const float w = look.monospace ? 0.6f * s : pdf_char_width_em(c, look.bold) * s;
                if (piece_width + w > max_width && !piece.empty()) {
                    lines.push_back({segment_of(look, std::move(piece))});
                    piece.clear();
                    piece_width = 0;
                }
                utf8_append(piece, c);
                piece_width += w;
            }
            line.push_back(segment_of(look, std::move(piece)));
            width = piece_width;
        } else if (!line.empty() && width + space_width + word_width <= max_width) {
            // The joining space goes inside the segment text, which is why segment widths in the
            // table include it. A word with the same look as the line's last segment is appended
            // to it, so a line of uniform text stays one segment.
            std::string joined = word.space_before ? " " + look.text : look.text;
            if (same_look(line.back(), look)) line.back().text += joined;
            else line.push_back(segment_of(look, std::move(joined)));
            width += space_width + word_width;
        } else {
            if (!line.empty()) lines.push_back(std::move(line));
            // A word that starts a line is stored without its joining space.
            line = {look};
            width = word_width;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace tarvo::office
