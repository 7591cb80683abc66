// FNV-1a over bytes, 32 bits: the hash of the keyword tables and of short
// texts, cheap enough to take a byte at a time while the bytes are read.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvo {

inline constexpr uint32_t kFnv1aStart = 2166136261u;

constexpr uint32_t fnv1a_step(uint32_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * 16777619u; }

constexpr uint32_t fnv1a(std::string_view s) {
    uint32_t h = kFnv1aStart;
    for (char c : s) h = fnv1a_step(h, c);
    return h;
}

}  // namespace tarvo
