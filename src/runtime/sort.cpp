// The language's order of values, applied through the merge sort of sort.hpp.
// Display texts are made once per element rather than once per comparison.
#include "runtime/sort.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/environment.hpp"

namespace tarvo {

Result<Unit, ControlFlow> sort_values(std::vector<Value>& items, Span span) {
    bool all_numbers = true;
    for (const Value& v : items) {
        if (!v.is_number()) {
            all_numbers = false;
            break;
        }
    }
    if (all_numbers) {
        // The same merge over the bare numbers: no Value is moved per step,
        // and the comparisons (NaN included) fall exactly as they would on
        // the Values, so the order that comes out is the same.
        std::vector<double> numbers(items.size());
        for (size_t i = 0; i < items.size(); ++i) numbers[i] = items[i].as_number();
        stable_merge_sort(numbers, [](double a, double b) { return a < b; });
        for (size_t i = 0; i < items.size(); ++i) items[i] = Value::number(numbers[i]);
        return Unit{};
    }

    // A number only meets its display text when compared with a non-number,
    // but mixed lists are rare enough that making every text is simplest.
    // The texts (and numbers) stay where they are; the sort moves 16-byte
    // keys that carry the first eight bytes of their text, so most
    // comparisons read nothing else.
    std::vector<std::string> displays;
    for (const Value& v : items) {
        if (!v.is_text()) displays.push_back(TRY(value_to_display_checked(v, span)));
    }
    struct Keyed {
        uint64_t prefix;
        uint32_t index;
        bool is_number;
    };
    std::vector<std::string_view> texts(items.size());
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    size_t next_display = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const Value& v = items[i];
        const std::string_view text =
            v.is_text() ? std::string_view(v.as_text()) : std::string_view(displays[next_display++]);
        texts[i] = text;
        // Big-endian, zero-filled: comparing the words orders by the bytes,
        // a shorter text first, unless the eight bytes are equal.
        uint64_t prefix = 0;
        if (text.size() >= 8 && std::endian::native == std::endian::little) {
            std::memcpy(&prefix, text.data(), 8);
            prefix = __builtin_bswap64(prefix);
        } else {
            for (size_t k = 0; k < 8; ++k)
                prefix = prefix << 8 | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0u);
        }
        keyed.push_back(Keyed{prefix, static_cast<uint32_t>(i), v.is_number()});
    }
    stable_merge_sort(keyed, [&](const Keyed& a, const Keyed& b) {
        if (a.is_number && b.is_number) return items[a.index].as_number() < items[b.index].as_number();
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        // string_view compares bytes as unsigned, a prefix first.
        return texts[a.index] < texts[b.index];
    });
    std::vector<Value> sorted;
    sorted.reserve(items.size());
    for (const Keyed& k : keyed) sorted.push_back(std::move(items[k.index]));
    items = std::move(sorted);
    return Unit{};
}

}  // namespace tarvo
