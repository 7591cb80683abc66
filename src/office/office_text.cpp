// Character helpers shared by the office formats.
#include "office/office_text.hpp"

#include <unicode/uchar.h>

#include "base/utf8.hpp"

namespace tarvo::office {

std::u32string decode_chars(std::string_view text) {
    std::u32string out;
    // Reserving the byte count is an upper bound, since every scalar takes at least one byte.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Each step appends one scalar and advances by the byte length the decoder reports.
        const Utf8Char c = utf8_decode(text, i);
        out += c.code_point;
        i += c.length;
    }
    return out;
}

std::string encode_chars(std::u32string_view chars) {
    std::string out;
    // The scalar count is a lower bound on the bytes, exact for ASCII text.
    out.reserve(chars.size());
    for (char32_t c : chars) utf8_append(out, c);
    return out;
}

bool is_white_space(char32_t c) {
    // Below space, only tab, line feed, vertical tab, form feed and carriage return (0x09 to 0x0D)
    // count.
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    // Nothing from 0x21 to 0x84 is White_Space, so most ASCII returns here.
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_alphanumeric(char32_t c) {
    // OR with 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61), while '@' (0x40)
    // becomes 0x60, outside the range.
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    const auto cp = static_cast<UChar32>(c);
    // Beyond ASCII, ICU's Alphabetic property or the Nd, Nl and No categories decide.
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    const int8_t type = u_charType(cp);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

namespace {

// The byte length of the White_Space character at i, or 0 when there is none.
size_t white_space_at(std::string_view text, size_t i) {
    const Utf8Char c = utf8_decode(text, i);
    return is_white_space(c.code_point) ? c.length : 0;
}

// The byte length of the White_Space character that ends at `end`, or 0.
size_t white_space_before(std::string_view text, size_t end) {
    // Steps back over at most three continuation bytes (10xxxxxx) to the lead byte; needs end > 0,
    // which the caller's end > begin loop keeps.
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const Utf8Char c = utf8_decode(text, start);
    // The character counts only when it ends exactly at `end`, so a stray continuation byte is not
    // read as part of a space.
    return start + c.length == end && is_white_space(c.code_point) ? c.length : 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t n = white_space_at(text, begin);
        if (n == 0) break;
        begin += n;
    }
    size_t end = text.size();
    // The back trim stops at `begin`, so an all-space text gives an empty view instead of
    // overlapping ranges.
    while (end > begin) {
        const size_t n = white_space_before(text, end);
        if (n == 0) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string> split_white_space(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8_decode(text, i);
        if (is_white_space(c.code_point)) {
            // Consecutive, leading and trailing spaces yield no empty words, because only a
            // non-empty word is pushed.
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            // The original bytes are copied, not re-encoded, so each word keeps its exact input
            // bytes.
            word.append(text.substr(i, c.length));
        }
        i += c.length;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace tarvo::office
