// What a UTF-8 lead byte announces, for the readers that must say where a
// sequence breaks rather than only whether it does (utf8_decode tells the latter).
#pragma once

#include <cstddef>

namespace tarvo {

// The range of valid second bytes after a lead byte (Unicode Table 3-7), and
// how many continuation bytes the lead announces; 0 for a byte that cannot
// start a sequence.
struct Utf8Lead {
    size_t continuations;
    unsigned char second_low;
    unsigned char second_high;
};

inline Utf8Lead utf8_lead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace tarvo
