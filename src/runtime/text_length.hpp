// The length of a text value in characters, and the byte position of one of
// its characters.  Both are asked of the same long text again and again by the
// usual scanning loop («selama i < s.panjang() { ... s[i] ... }»); the count is
// taken once per text and kept with it, so that such a loop stays linear.
#pragma once

#include <cstddef>

#include "base/utf8.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// Characters of a `teks` value; ill-formed bytes count one each (utf8_length).
inline size_t text_length(const Value& text) {
    const auto* obj = static_cast<const TextObject*>(text.payload());
    if (obj->length == TextObject::kLengthUnknown) obj->length = utf8_length(obj->text);
    return obj->length;
}

// Byte position of character `index` (below text_length) of a `teks` value.
// A text of one byte per character is indexed directly.
inline size_t text_byte_position(const Value& text, size_t index) {
    const std::string& s = text.as_text();
    if (text_length(text) == s.size()) return index;
    size_t pos = 0;
    for (size_t n = 0; n < index; ++n) pos += utf8_decode(s, pos).length;
    return pos;
}

}  // namespace tarvo
