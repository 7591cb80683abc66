// The argument reader of every studio builtin, and the numeric conversions
// and result builder they share.
//
// Reading rules (positions count from 1; an argument is present when the call
// passes at least that many, also when it passes `nihil`):
// - the studio, argument 1: a `kamus` gives the display text of its
//   "studio_id" entry (the empty text without one); any other value its
//   display text; no argument the empty text;
// - a text: the display text of the value, whatever its kind; the default
//   only when absent;
// - a number, an integer of a stated width, a 32-bit float: only an `angka`
//   counts, any other kind takes the default;
// - a flag: only a `boolean` counts;
// - an options map: only a `kamus` counts; its entries are read, never
//   changed.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/value.hpp"

namespace tarvo {

// `x` as an integer of type Int: truncated toward zero and held to Int's
// range; NaN gives 0.
template <class Int>
Int saturate_to(double x) noexcept {
    if (std::isnan(x)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (x <= lo) return std::numeric_limits<Int>::min();
    if (x >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(x);
}

// A counter of the model one step further, staying at its maximum there.
template <class Int>
Int saturating_increment(Int n) noexcept {
    return n == std::numeric_limits<Int>::max() ? n : static_cast<Int>(n + 1);
}

// A single-precision figure as an `angka`: widened exactly, so 0.42 stored
// reads 0.41999998688697815.
inline Value widened(float f) { return Value::number(static_cast<double>(f)); }

// A result `kamus` with its keys in the order given.
Value kamus(std::initializer_list<std::pair<std::string_view, Value>> entries);

// The display text of entry `key` of an options map, when present.
std::optional<std::string> option_text(const ValueMap& options, std::string_view key);

// `broadcast_studio_id_arg`: the studio id that argument 1 of `args` names.
std::string broadcast_studio_id_arg(std::span<const Value> args);

class StudioArgs {
public:
    explicit StudioArgs(std::span<const Value> args) : args_(args) {}

    size_t count() const { return args_.size(); }
    bool present(size_t position) const { return args_.size() >= position; }

    std::string studio_id() const { return broadcast_studio_id_arg(args_); }

    std::string text(size_t position, std::string_view fallback) const;
    // The display text, or nothing when absent or `nihil`.
    std::optional<std::string> optional_text(size_t position) const;
    double number(size_t position, double fallback) const;
    float float32(size_t position, float fallback) const {
        return static_cast<float>(number(position, static_cast<double>(fallback)));
    }
    template <class Int>
    Int integer(size_t position, Int fallback) const {
        const Value* v = angka(position);
        return v ? saturate_to<Int>(v->as_number()) : fallback;
    }
    // An integer when argument `position` is an `angka`, else nothing.
    template <class Int>
    std::optional<Int> optional_integer(size_t position) const {
        const Value* v = angka(position);
        return v ? std::optional<Int>(saturate_to<Int>(v->as_number())) : std::nullopt;
    }
    bool flag(size_t position, bool fallback) const;
    // The map of argument `position` when it is a `kamus`, else null.
    const ValueMap* options(size_t position) const;

private:
    const Value* at(size_t position) const { return present(position) ? &args_[position - 1] : nullptr; }
    const Value* angka(size_t position) const {
        const Value* v = at(position);
        return v && v->is_number() ? v : nullptr;
    }

    std::span<const Value> args_;
};

}  // namespace tarvo
