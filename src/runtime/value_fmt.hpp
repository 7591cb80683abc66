// Formatting of values and control flows with {fmt}: "{}" writes a Value's
// display text and a ControlFlow's display text, so messages can quote them
// directly: fmt::format("Nilai {} tidak valid", v).
#pragma once

#include <fmt/format.h>

#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

template <>
struct fmt::formatter<tarvo::Value> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const tarvo::Value& v, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(tarvo::value_to_display_string(v), ctx);
    }
};

template <>
struct fmt::formatter<tarvo::ControlFlow> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const tarvo::ControlFlow& cf, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(tarvo::control_flow_display_fmt(cf), ctx);
    }
};
