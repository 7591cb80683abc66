// The status screens of the solution commands: a rule, the title, a rule, one
// line per row (the label, then its value in bold bright green) and a closing
// rule followed by an empty line.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

namespace tarvo {

struct StatusRow {
    std::string_view label;
    std::string_view value;
};

void print_status_screen(std::FILE* out, std::string_view title, std::span<const StatusRow> rows);
// A rule, the title line in bold bright cyan, a rule: the head of the screens
// above and of the server banners.
void print_screen_head(std::FILE* out, std::string_view title);
// The closing rule and the empty line after it.
void print_screen_foot(std::FILE* out);

}  // namespace tarvo
