// Coloured text for standard output, as the tools print their reports.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/colour.hpp"

namespace tarvo {

// A screen built line by line and written to standard output in one go.
class ScreenText {
public:
    void line(std::string_view text) {
        text_.append(text);
        text_.push_back('\n');
    }
    void write() const { std::fwrite(text_.data(), 1, text_.size(), stdout); }

private:
    std::string text_;
};

inline std::string paint_stdout(std::string_view text, TextStyle style) { return paint_for(stdout, text, style); }

}  // namespace tarvo
