// The Studio's browser page: one document holding its styles, the editor and
// its script inline, so that it works with no network.
#pragma once

#include <string_view>

#include "web/http/message.hpp"

namespace tarvo {

// Generated at configure time from src/studio/page/ and the system's CodeMirror.
extern const std::string_view kStudioPage;

http::HttpResponse studio_page();

}  // namespace tarvo
