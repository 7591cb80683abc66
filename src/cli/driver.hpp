// The command-line driver's roads: running a file, and the artefact commands that
// print the token list and the syntax tree of a file.  Each returns the process's
// exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvo {

// Entry of the driver, run on the "tarvo-main" thread.
int driver_main(const std::vector<std::string>& args);

int run_source_file(const std::string& path, const std::optional<std::string>& profile);
int command_tokens(const std::string& path);
int command_ast(const std::string& path);

}  // namespace tarvo
