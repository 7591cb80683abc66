/*
 * Prints the data-store commands' failure line after flushing the screen so far, and returns 1.
 */
#include "cli/commands/framed_screen.hpp"

#include <fmt/format.h>

namespace tarvo {

int failure_line(std::FILE* out, std::FILE* err, std::string_view prefix, std::string_view message) {
    std::fflush(out);
    fmt::print(err, "❌ {}{}\n", prefix, message);
    return 1;
}

}  // namespace tarvo
