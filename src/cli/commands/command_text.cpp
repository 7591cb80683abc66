// Text helpers of the subcommands.
#include "cli/commands/command_text.hpp"

namespace tarvo {

// For "  ab " the start is 2 and the last non-blank index is 3, so the length is 3 - 2 + 1 = 2,
// giving "ab".
std::string_view trim_space(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const size_t start = text.find_first_not_of(kSpace);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

}  // namespace tarvo
