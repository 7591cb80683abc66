#include "cli/commands/framed_screen.hpp"

#include <fmt/format.h>

#include <string>

#include "base/colour.hpp"

namespace tarvo {

namespace {

constexpr TextStyle kFrameRule{Colour::BrightBlue};
constexpr TextStyle kFrameTitle{Colour::BrightCyan, true};
constexpr TextStyle kFrameValue{Colour::BrightGreen, true};

}  // namespace

void framed_header(std::FILE* out, std::string_view title) {
    const std::string rule(60, '=');
    fmt::print(out, "{}\n{}\n{}\n", paint_for(out, rule, kFrameRule), paint_for(out, title, kFrameTitle),
               paint_for(out, rule, kFrameRule));
}

void framed_closing(std::FILE* out) { fmt::print(out, "{}\n", paint_for(out, std::string(60, '=') + "\n", kFrameRule)); }

void framed_rows(std::FILE* out, std::span<const std::string_view[2]> rows) {
    for (const auto& row : rows) fmt::print(out, "{}{}\n", row[0], paint_for(out, row[1], kFrameValue));
}

int failure_line(std::FILE* out, std::FILE* err, std::string_view prefix, std::string_view message) {
    std::fflush(out);
    fmt::print(err, "❌ {}{}\n", prefix, message);
    return 1;
}

}  // namespace tarvo
