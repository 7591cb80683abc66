// The framed screens of the data-store commands: a bright blue rule of 60
// "=" around a bright cyan title, label rows with bright green values, a
// closing rule with an empty line, and plain failure lines on stderr.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

namespace tarvo {

void framed_header(std::FILE* out, std::string_view title);
void framed_closing(std::FILE* out);
// Rows of (label, value), the value bright green and bold.
void framed_rows(std::FILE* out, std::span<const std::string_view[2]> rows);
// "❌ {prefix}{message}" on `err` after flushing `out`; the exit status 1.
int failure_line(std::FILE* out, std::FILE* err, std::string_view prefix, std::string_view message);

}  // namespace tarvo
