// POST /api/ai/autocomplete: statement templates chosen by the first letters
// of the text before the cursor, from a fixed table of seven groups.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

std::string studio_api_ai_autocomplete(std::string_view body);

}  // namespace tarvo
