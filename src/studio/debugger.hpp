// The step debugger's endpoints.  None runs the program: the step walk follows
// assignments in the text of the first lines, the snapshot shows the lines
// around a target with fixed sample panels, and the breakpoint check answers
// exactly four breakpoints.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

std::string studio_api_debug_step(std::string_view body);
std::string studio_api_debug_snapshot(std::string_view body);
std::string studio_api_debug_breakpoints(std::string_view body);

}  // namespace tarvo
