// UTF-8 in place: decoding one character from a byte string, encoding one, and
// checking that a whole text is well formed.  Texts stay std::string bytes
// everywhere; these helpers are for the few places that count or test characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
    char32_t code_point;
    size_t length;  // bytes taken, at least 1
};

// The character starting at byte i (i < s.size()).  A byte that does not start a
// well-formed sequence (stray continuation, overlong form, surrogate, beyond
// U+10FFFF, cut off) decodes as U+FFFD of length 1.
inline Utf8Char utf8_decode(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    size_t extra;
    char32_t cp;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {kReplacementCharacter, 1};
    }
    if (s.size() - i <= extra) return {kReplacementCharacter, 1};
    for (size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {kReplacementCharacter, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacementCharacter, 1};
    return {cp, extra + 1};
}

inline void utf8_append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

inline bool utf8_is_valid(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Char c = utf8_decode(s, i);
        // A literal U+FFFD in the text decodes with its full length of three.
        if (c.code_point == kReplacementCharacter && c.length == 1) return false;
        i += c.length;
    }
    return true;
}

// Bytes as text, each ill-formed byte replaced by U+FFFD.
inline std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Utf8Char c = utf8_decode(s, i);
        if (c.code_point == kReplacementCharacter && c.length == 1) utf8_append(out, kReplacementCharacter);
        else out.append(s.substr(i, c.length));
        i += c.length;
    }
    return out;
}

// Number of characters in a text; ill-formed bytes count one each.
inline size_t utf8_length(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) i += utf8_decode(s, i).length;
    return n;
}

}  // namespace tarvo
