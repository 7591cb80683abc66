// The argument reader (see studio_args.hpp for the rules).
#include "web/broadcast/studio_args.hpp"

namespace tarvo {

// Each pair is inserted in turn with insert_or_assign, so a key given twice keeps the later value.
Value kamus(std::initializer_list<std::pair<std::string_view, Value>> entries) {
    ValueMap m;
    m.reserve(entries.size());
    for (const auto& [key, value] : entries) m.insert_or_assign(std::string(key), value);
    return Value::map(std::move(m));
}

// Gives the display text of the entry whatever kind of value it holds; only a missing key gives
// nothing.
std::optional<std::string> option_text(const ValueMap& options, std::string_view key) {
    auto it = options.find(key);
    if (it == options.end()) return std::nullopt;
    return value_to_display_string(it->second);
}

// A `kamus` first argument without a "studio_id" entry yields the empty text, as does a call with
// no arguments at all.
std::string broadcast_studio_id_arg(std::span<const Value> args) {
    if (args.empty()) return {};
    if (!args[0].is_map()) return value_to_display_string(args[0]);
    return option_text(args[0].as_map(), "studio_id").value_or(std::string());
}

std::string StudioArgs::text(size_t position, std::string_view fallback) const {
    const Value* v = at(position);
    return v ? value_to_display_string(*v) : std::string(fallback);
}

std::optional<std::string> StudioArgs::optional_text(size_t position) const {
    const Value* v = at(position);
    if (!v || v->is_nihil()) return std::nullopt;
    return value_to_display_string(*v);
}

double StudioArgs::number(size_t position, double fallback) const {
    // Goes through `angka`, so an argument that is present but is not a number, `nihil` included,
    // also takes the fallback.
    const Value* v = angka(position);
    return v ? v->as_number() : fallback;
}

bool StudioArgs::flag(size_t position, bool fallback) const {
    const Value* v = at(position);
    return v && v->is_bool() ? v->as_bool() : fallback;
}

const ValueMap* StudioArgs::options(size_t position) const {
    const Value* v = at(position);
    return v && v->is_map() ? &v->as_map() : nullptr;
}

}  // namespace tarvo
