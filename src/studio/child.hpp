// Outside programs (git, cargo) run as child processes: no shell, the
// arguments as a list, standard input empty, both outputs captured whole.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tarvo {

struct StudioChildRun {
    int exit_code = -1;  // 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

struct StudioChildOptions {
    std::string folder;                                        // empty: the server's own
    std::vector<std::pair<std::string, std::string>> setting;  // added to the environment
    bool capture = true;  // false: the child shares the server's streams
};

// The finished run, or why it could not start: "program not found" when the
// program is not on the search path, else the system's text and
// " (os error N)".  Waits with no time limit.
Result<StudioChildRun, std::string> studio_run_child(const std::string& program, const std::vector<std::string>& args,
                                                     const StudioChildOptions& options = {});

}  // namespace tarvo
