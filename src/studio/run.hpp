// POST /api/run and POST /api/run/stream: a program in a fresh interpreter,
// its output returned at the end or streamed as server-sent events.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "lang/ast.hpp"
#include "net/server.hpp"
#include "runtime/control_flow.hpp"

namespace tarvo {

// Lexes and parses; a failure is the Sintaks error of its position.
Result<Program, ControlFlow> studio_parse(std::string_view source);

std::string studio_api_run(std::string_view body);

// The first bytes of a streamed run.  It carries no cross-origin header: only
// the Studio's own page may read what a program prints.
inline constexpr std::string_view kStudioStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\nCache-Control: no-cache\r\n"
    "Connection: close\r\n\r\n";

// Writes the whole answer: the head, one event {"t":"baris","isi":text} per
// output call as the program makes it, and the final event with the result.
void studio_api_run_stream(std::string_view body, net::Connection& connection);

}  // namespace tarvo
