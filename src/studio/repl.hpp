// The REPL routes (evaluate a line in the persistent interpreter, reset it,
// list its variables), the workspace change and the rate-limit figures.
#pragma once

#include <string>
#include <string_view>

#include "web/http/message.hpp"

namespace tarvo {

// What a REPL line runs as: an assignment-like line gets a ';' appended.
std::string studio_repl_code(std::string_view line);

std::string studio_api_repl_eval(std::string_view body);
// Json, or JsonStatus 500 when the REPL lock is broken.
http::HttpResponse studio_api_repl_reset();
std::string studio_api_repl_vars();

std::string studio_api_workspace_set(std::string_view body);
std::string studio_api_rate_status();

}  // namespace tarvo
