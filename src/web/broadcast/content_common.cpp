// The shared helpers of the content builtins (see content_common.hpp).
#include "web/broadcast/content_common.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/uuid.hpp"

namespace tarvo {

// A missing key and a key holding a non-number both give nothing, so callers cannot tell the two
// apart.
std::optional<double> option_number(const ValueMap& options, std::string_view key) {
    auto it = options.find(key);
    if (it == options.end() || !it->second.is_number()) return std::nullopt;
    return it->second.as_number();
}

// The length is the prefix length plus `digits`: prefix "clip_" with the default 6 gives an
// 11-character id.
std::string broadcast_short_id(std::string_view prefix, size_t digits) {
    return std::string(prefix) + uuid_v4_hex_prefix(digits);
}

std::string one_decimal(double x) {
    // Handled before formatting, so the special values have these fixed spellings.
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    return fmt::format("{:.1f}", x);
}

std::string spaces_to_underscores(std::string text) {
    for (char& c : text)
        if (c == ' ') c = '_';
    return text;
}

Value text_list(const std::vector<std::string>& texts) {
    std::vector<Value> items;
    items.reserve(texts.size());
    for (const std::string& t : texts) items.push_back(Value::text(t));
    return Value::list(std::move(items));
}

std::optional<std::vector<std::string>> text_list_of(const Value& v) {
    if (!v.is_list()) return std::nullopt;
    std::vector<std::string> texts;
    // Non-text elements are converted to their display text rather than rejected; an empty list
    // gives an empty vector, not nothing.
    for (const Value& item : v.as_list()) texts.push_back(value_to_display_string(item));
    return texts;
}

}  // namespace tarvo
