/*
 * Tests code points against the Unicode White_Space set and applies that test to UTF-8 text.
 * trim_white steps forward through decoded characters from the front and backward from the back,
 * and returns a view into the caller's text. split_white copies the non-blank runs between white
 * space into new strings.
 */
#include "zovizavav/server/server_text.hpp"

#include "base/utf8.hpp"

namespace tarvo::db {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// The white-space character that ends at byte `end` (exclusive), or 0 bytes.
size_t white_before(std::string_view s, size_t end) {
    // Tries lengths 1 to 4 back from `end` and skips continuation bytes (10xxxxxx) until it finds
    // the lead byte of the last character; a decode that does not end exactly at `end` gives 0.
    // Example: U+3000 is three bytes, so lengths 1 and 2 land on continuation bytes, and length 3
    // decodes and returns 3.
    for (size_t len = 1; len <= 4 && len <= end; ++len) {
        const size_t start = end - len;
        if ((static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) continue;
        const Utf8Char c = utf8_decode(s, start);
        return c.length == len && is_white_space(c.code_point) ? len : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim_white(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        const Utf8Char c = utf8_decode(s, begin);
        if (!is_white_space(c.code_point)) break;
        begin += c.length;
    }
    size_t end = s.size();
    while (end > begin) {
        const size_t len = white_before(s, end);
        if (len == 0) break;
        end -= len;
    }
    return s.substr(begin, end - begin);
}

std::vector<std::string> split_white(std::string_view s) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < s.size();) {
        const Utf8Char c = utf8_decode(s, i);
        if (is_white_space(c.code_point)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(s.substr(i, c.length));
        }
        i += c.length;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace tarvo::db
