// The streams a command prints its screen on, with colour decided once for
// standard output: what the commands with coloured screens share.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/colour.hpp"

namespace tarvo {

struct CommandScreen {
    std::FILE* out;
    std::FILE* err;
    bool colour;

    std::string paint(std::string_view text, TextStyle style) const { return tarvo::paint(text, style, colour); }
    void line(std::string_view text) const { fmt::print(out, "{}\n", text); }
};

}  // namespace tarvo
