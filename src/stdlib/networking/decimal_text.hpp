// Unsigned decimal texts as the network readers take them (IPv4 octets and
// prefixes, HTTP ports, status codes and lengths): one or more ASCII digits
// after at most one '+'.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo {

// The value of `s` when it is such a text and at most `limit`; nothing
// otherwise (an empty text, a sign alone, any other character, a larger value).
inline std::optional<uint64_t> parse_unsigned_decimal(std::string_view s, uint64_t limit) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > limit / 10) return std::nullopt;
        v *= 10;
        if (digit > limit - v) return std::nullopt;
        v += digit;
    }
    return v;
}

}  // namespace tarvo
