// Terminal colours: the sixteen standard foreground colours and the text styles,
// written as escape codes only when the stream they go to wants them.
//
// Whether a stream gets colour: NO_COLOR (set, not empty) switches colour off;
// otherwise CLICOLOR_FORCE (set, not "0") switches it on; otherwise colour is
// written only to a terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarvo {

// Values are the escape codes of the foreground colours.
enum class Colour : uint8_t {
    Default = 0,
    Black = 30,
    Red = 31,
    Green = 32,
    Yellow = 33,
    Blue = 34,
    Magenta = 35,
    Cyan = 36,
    White = 37,
    BrightBlack = 90,
    BrightRed = 91,
    BrightGreen = 92,
    BrightYellow = 93,
    BrightBlue = 94,
    BrightMagenta = 95,
    BrightCyan = 96,
    BrightWhite = 97,
};

struct TextStyle {
    Colour colour = Colour::Default;
    bool bold = false;
    bool dimmed = false;
    bool italic = false;
    bool underline = false;
    bool reversed = false;
};

bool colour_enabled(std::FILE* stream);

// The text wrapped in the style's escape codes, or the bare text when `enabled` is
// false or the style is plain.
std::string paint(std::string_view text, TextStyle style, bool enabled);

// The text styled as fits `stream` (see colour_enabled).
inline std::string paint_for(std::FILE* stream, std::string_view text, TextStyle style) {
    return paint(text, style, colour_enabled(stream));
}

}  // namespace tarvo
