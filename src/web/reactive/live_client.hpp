// The page script of the live components (live_client.js, built in): the
// builtin and a live endpoint serve the same bytes.
#pragma once

#include <string_view>

namespace tarvo {

extern const std::string_view kLiveClientScript;

}  // namespace tarvo
