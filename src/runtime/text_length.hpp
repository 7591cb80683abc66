// The length of a text value in characters, and the byte position of one of
// its characters.  Both are asked of the same long text again and again by the
// usual scanning loop («selama i < s.panjang() { ... s[i] ... }»); the count is
// taken once per text and kept with it, and the last position found in a text
// of multi-byte characters is kept per thread, so that such a loop stays
// linear whichever way it walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/utf8.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// The bytes before the first one outside ASCII, read eight at a time: each
// of them is one character however the rest is formed.
inline size_t ascii_prefix_length(std::string_view s) {
    size_t i = 0;
    for (uint64_t word; i + 8 <= s.size(); i += 8) {
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080u) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// Characters of a `teks` value; ill-formed bytes count one each (utf8_length).
inline size_t text_length(const Value& text) {
    const auto* obj = static_cast<const TextObject*>(text.payload());
    if (obj->length == TextObject::kLengthUnknown) {
        const std::string_view s = obj->view();
        const size_t ascii = ascii_prefix_length(s);
        obj->length = static_cast<uint32_t>(ascii + utf8_length(s.substr(ascii)));
    }
    return obj->length;
}

// Byte position of the character that ends at byte `pos` (0 < pos), cut as
// the forward walk of utf8_decode cuts: a well-formed character when one ends
// exactly there, else the single byte before `pos`.
inline size_t previous_character_start(std::string_view s, size_t pos) {
    for (size_t len = 2; len <= 4 && len <= pos; ++len)
        if (utf8_decode(s, pos - len).length == len) return pos - len;
    return pos - 1;
}

namespace text_detail {

// The last character position found in a text that is not one byte per
// character.  Holding the text keeps it alive, so that its identity cannot
// pass to a new text at the same address; texts never change.
struct TextCursor {
    Value text;
    size_t index = 0;
    size_t byte = 0;
};
inline thread_local TextCursor t_text_cursor;

}  // namespace text_detail

// Byte position of character `index` (below text_length) of a `teks` value.
// A text of one byte per character is indexed directly; any other walks from
// whichever is nearest of its start, its end and the last position found.
inline size_t text_byte_position(const Value& text, size_t index) {
    std::string_view s = text.as_text();
    const size_t count = text_length(text);
    if (count == s.size()) return index;

    text_detail::TextCursor& cursor = text_detail::t_text_cursor;
    size_t n = 0;
    size_t pos = 0;
    size_t distance = index;
    if (count - index < distance) {
        n = count;
        pos = s.size();
        distance = count - index;
    }
    if (cursor.text.same_payload(text)) {
        const size_t from_cursor = index >= cursor.index ? index - cursor.index : cursor.index - index;
        if (from_cursor < distance) {
            n = cursor.index;
            pos = cursor.byte;
        }
    } else {
        cursor.text = text;
    }
    for (; n < index; ++n) pos += utf8_decode(s, pos).length;
    for (; n > index; --n) pos = previous_character_start(s, pos);
    cursor.index = index;
    cursor.byte = pos;
    return pos;
}

}  // namespace tarvo
