/*
 * Draws the shared screens of the solution commands: a bright blue rule of sixty "=" signs, the
 * title in bold bright cyan, a second rule, one line per row (plain label, value in bold bright
 * green), then a closing rule and an empty line.
 */
#include "cli/solutions/status_screen.hpp"

#include <string>

#include <fmt/format.h>

#include "base/colour.hpp"

namespace tarvo {

namespace {

constexpr TextStyle kScreenRule{Colour::BrightBlue};
constexpr TextStyle kScreenTitle{Colour::BrightCyan, true};
constexpr TextStyle kScreenValue{Colour::BrightGreen, true};
constexpr std::string_view kRuleText = "============================================================";

}  // namespace

void print_screen_head(std::FILE* out, std::string_view title) {
    fmt::print(out, "{}\n", paint_for(out, kRuleText, kScreenRule));
    fmt::print(out, "{}\n", paint_for(out, title, kScreenTitle));
    fmt::print(out, "{}\n", paint_for(out, kRuleText, kScreenRule));
}

void print_screen_foot(std::FILE* out) {
    // The rule and a newline are painted as one text, and the format's own newline then adds the
    // empty line that ends the screen.
    fmt::print(out, "{}\n", paint_for(out, std::string(kRuleText) + "\n", kScreenRule));
}

void print_status_screen(std::FILE* out, std::string_view title, std::span<const StatusRow> rows) {
    print_screen_head(out, title);
    for (const StatusRow& row : rows) fmt::print(out, "{}{}\n", row.label, paint_for(out, row.value, kScreenValue));
    print_screen_foot(out);
}

}  // namespace tarvo
