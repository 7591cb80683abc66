// Starting a program the system then leaves alone: no shell, the arguments as
// a list, and a thread of its own that reaps it when it ends.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tarvo::desktop {

// The system's message for an error number, then " (os error N)".
std::string os_error_text(int code);

// `program` is a path, or a name looked up in PATH when `search_path`; the
// error is the system's description.
Result<pid_t, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                          const std::optional<std::string>& working_folder, bool search_path);

}  // namespace tarvo::desktop
