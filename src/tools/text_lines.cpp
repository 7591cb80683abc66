// Lines, trimming and character classes for the developer tools (ICU answers the
// Unicode questions).
#include "tools/text_lines.hpp"

#include <unicode/uchar.h>

#include "base/utf8.hpp"

namespace tarvo {

// Empty text gives no lines, and a final line feed starts no empty line: "a\r\nb\n" gives "a" and
// "b". The views point into text, so text must outlive them.
std::vector<std::string_view> split_source_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        // Only a carriage return right before a line feed is dropped; one at the end of an
        // unterminated last piece stays.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

namespace {

// Decodes the character at byte i and reports its byte length through length, so the caller can
// step past it, then applies ICU's White_Space test.
bool is_space_at(std::string_view text, size_t i, size_t* length) {
    Utf8Char c = utf8_decode(text, i);
    *length = c.length;
    return u_isUWhiteSpace(static_cast<UChar32>(c.code_point));
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    size_t begin = 0;
    size_t length = 0;
    while (begin < text.size() && is_space_at(text, begin, &length)) begin += length;
    size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character.
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        // Trimming stops when the last character is not white space, or when the bytes from start
        // do not decode as one character ending exactly at end, so a malformed tail is kept.
        if (!is_space_at(text, start, &length) || start + length != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_unicode_alphabetic(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }

bool is_unicode_numeric(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

bool is_unicode_uppercase(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)); }

bool is_unicode_lowercase(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)); }

}  // namespace tarvo
