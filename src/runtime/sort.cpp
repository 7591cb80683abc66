// The language's order of values, applied through the merge sort of sort.hpp.
// Display texts are made once per element rather than once per comparison.
#include "runtime/sort.hpp"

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
        stable_merge_sort(items, [](const Value& a, const Value& b) { return a.as_number() < b.as_number(); });
        return Unit{};
    }

    // A number only meets its display text when compared with a non-number,
    // but mixed lists are rare enough that making every text is simplest.
    struct Keyed {
        Value value;
        std::string text;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (const Value& v : items) {
        std::string text = v.is_text() ? std::string() : TRY(value_to_display_checked(v, span));
        keyed.push_back(Keyed{v, std::move(text)});
    }
    auto text_of = [](const Keyed& k) -> std::string_view {
        return k.value.is_text() ? std::string_view(k.value.as_text()) : std::string_view(k.text);
    };
    stable_merge_sort(keyed, [&](const Keyed& a, const Keyed& b) {
        if (a.value.is_number() && b.value.is_number()) return a.value.as_number() < b.value.as_number();
        // string_view compares bytes as unsigned, a prefix first.
        return text_of(a) < text_of(b);
    });
    for (size_t i = 0; i < items.size(); ++i) items[i] = std::move(keyed[i].value);
    return Unit{};
}

}  // namespace tarvo
