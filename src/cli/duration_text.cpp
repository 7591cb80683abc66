/*
 * Formats a duration for the commands. Negative values become 0ns, the unit is the largest one
 * whose whole part is nonzero, and the remainder follows as exact digits.
 */
#include "cli/duration_text.hpp"

#include <cstdint>
#include <string_view>

namespace tarvo {

std::string format_duration(std::chrono::nanoseconds elapsed) {
    const uint64_t ns = elapsed.count() < 0 ? 0 : static_cast<uint64_t>(elapsed.count());
    uint64_t unit = 1;
    std::string_view suffix = "ns";
    if (ns >= 1'000'000'000) {
        unit = 1'000'000'000;
        suffix = "s";
    } else if (ns >= 1'000'000) {
        unit = 1'000'000;
        suffix = "ms";
    } else if (ns >= 1'000) {
        unit = 1'000;
        suffix = "µs";
    }
    std::string text = std::to_string(ns / unit);
    if (uint64_t fraction = ns % unit; fraction != 0) {
        std::string digits = std::to_string(fraction);
        // Zero-pads the remainder to the unit's width: 2'000'000'001 ns leaves remainder 1, padded
        // to 000000001, giving 2.000000001s.
        digits.insert(0, std::to_string(unit).size() - 1 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        text += '.';
        text += digits;
    }
    text += suffix;
    return text;
}

}  // namespace tarvo
