// Parse results of one command level.
#include "cli/args/matches.hpp"

namespace tarvo::args {

// Sub is defined only here, so the special members are defaulted in this file, where
// unique_ptr<Sub> sees a complete type.
struct Matches::Sub {
    std::string name;
    Matches matches;
};

Matches::Matches() = default;
Matches::Matches(Matches&&) noexcept = default;
Matches& Matches::operator=(Matches&&) noexcept = default;
Matches::~Matches() = default;

// Setting an id already present replaces its value and its default mark in place, keeping one
// entry per id.
void Matches::set(std::string id, ParsedValue value, bool from_default) {
    for (auto& e : values_) {
        if (e.id == id) {
            e.value = std::move(value);
            e.from_default = from_default;
            return;
        }
    }
    values_.push_back(Entry{std::move(id), std::move(value), from_default});
}

const Matches::Entry* Matches::find(std::string_view id) const {
    for (const auto& e : values_)
        if (e.id == id) return &e;
    return nullptr;
}

const ParsedValue* Matches::get(std::string_view id) const {
    const Entry* e = find(id);
    return e ? &e->value : nullptr;
}

// False both for an absent id and for a value the parser filled in as a default.
bool Matches::given(std::string_view id) const {
    const Entry* e = find(id);
    return e && !e->from_default;
}

// Absent ids give nullopt; otherwise the result is whatever the value's own conversion yields.
std::optional<std::string> Matches::get_string(std::string_view id) const {
    const ParsedValue* v = get(id);
    return v ? v->as_string() : std::nullopt;
}
std::optional<bool> Matches::get_flag(std::string_view id) const {
    const ParsedValue* v = get(id);
    return v ? v->as_bool() : std::nullopt;
}
std::optional<uint64_t> Matches::get_unsigned(std::string_view id) const {
    const ParsedValue* v = get(id);
    return v ? v->as_unsigned() : std::nullopt;
}
std::optional<int64_t> Matches::get_signed(std::string_view id) const {
    const ParsedValue* v = get(id);
    return v ? v->as_signed() : std::nullopt;
}
std::optional<double> Matches::get_float(std::string_view id) const {
    const ParsedValue* v = get(id);
    return v ? v->as_float() : std::nullopt;
}

void Matches::set_subcommand(std::string name, Matches matches) {
    // Replaces any nested command chosen before.
    sub_ = std::make_unique<Sub>(Sub{std::move(name), std::move(matches)});
}

const std::string* Matches::subcommand_name() const { return sub_ ? &sub_->name : nullptr; }

const Matches* Matches::subcommand_matches() const { return sub_ ? &sub_->matches : nullptr; }

// Moves the name and matches out of the heap node, which is freed at return; sub_ is null
// afterwards, so subcommand_name then answers null.
std::optional<std::pair<std::string, Matches>> Matches::take_subcommand() {
    if (!sub_) return std::nullopt;
    std::unique_ptr<Sub> sub = std::move(sub_);
    return std::make_pair(std::move(sub->name), std::move(sub->matches));
}

}  // namespace tarvo::args
