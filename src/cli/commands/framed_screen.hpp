// The failure line of the data-store commands: plain, on stderr, after the
// screen printed so far.
#pragma once

#include <cstdio>
#include <string_view>

namespace tarvo {

// "❌ {prefix}{message}" on `err` after flushing `out`; the exit status 1.
int failure_line(std::FILE* out, std::FILE* err, std::string_view prefix, std::string_view message);

}  // namespace tarvo
