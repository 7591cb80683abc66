/*
 * Decides from ICU's general category whether a code point is written escaped, and for every other
 * category from its grapheme-extend property; the plain space is exempted first, since its
 * category is a space separator.
 */
#include "base/invisible_char.hpp"

#include <unicode/uchar.h>

namespace tarvo {

bool needs_code_escape(char32_t c) {
    if (c == ' ') return false;
    const auto cp = static_cast<UChar32>(c);
    switch (u_charType(cp)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return true;
        default:
            return u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND);
    }
}

}  // namespace tarvo
