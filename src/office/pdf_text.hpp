// Text for the five standard PDF fonts, which carry no glyphs beyond WinAnsi
// and whose metrics are not read: the sanitiser that turns pictographs and
// typographic signs into ASCII forms, the fixed advance widths, the WinAnsi
// code table, and the two line wrappers built on them (plain text, and styled
// runs into segments).  Everything here is pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/document_model.hpp"

namespace tarvo::office {

// Red, green, blue in 0..1.
using PdfRgb = std::array<float, 3>;

// The sanitised copy of a text: emoji become tags such as "[OK] ", dashes,
// quotes and arrows become ASCII, characters WinAnsi cannot show become a
// space; Latin-1 and the WinAnsi characters of 0x80 to 0x9F stay.
std::string pdf_replace_symbols_with_tags(std::string_view text);

// Advance width in em of one character in Helvetica (bold: times 1.08).
float pdf_char_width_em(char32_t c, bool bold);
// Width in points; monospace text is 0.6 em per character.  Not sanitised first.
float pdf_measure_text_width(std::string_view text, float font_size, bool bold, bool monospace);

// The WinAnsi byte of a character at or above U+0080: U+00A0 to U+00FF as
// themselves, the 27 characters WinAnsi places at 0x80 to 0x9F at their byte;
// nothing for any other character.
std::optional<uint8_t> winansi_encode(char32_t c);
// The character of a WinAnsi byte; the five unassigned bytes of 0x80 to 0x9F
// read as the code point of the same value.
char32_t winansi_decode(uint8_t byte);

// "#rgb" or "#rrggbb" (any number of leading "#") as components in 0..1.
std::optional<PdfRgb> pdf_parse_hex_color(std::string_view text);

// Lines no wider than max_width points where the words allow; line feeds are
// hard breaks, a word wider than a line is cut between characters.
std::vector<std::string> pdf_wrap_text_lines(std::string_view text, float max_width, float font_size, bool bold);

// One styled piece of a wrapped line; its text may start with the space that
// joins it to the previous segment.
struct RichTextSegment {
    std::string text;
    std::optional<std::string> link_url;
    PdfRgb color_rgb{};
    float font_size = 0;
    bool bold = false;
    bool italic = false;
    bool monospace = false;
    bool underline = false;

    bool operator==(const RichTextSegment&) const = default;
};

using RichTextLine = std::vector<RichTextSegment>;

// Styled runs wrapped into lines of segments.  A run's size of exactly 10 or
// 11 points (or none) means the base size; its colour falls back to the default.
std::vector<RichTextLine> pdf_wrap_rich_text(const std::vector<TextRun>& runs, float max_width, float base_font_size,
                                             PdfRgb default_color);

}  // namespace tarvo::office
