// The time-travel debugger behind `debug`: runs a program once, records the
// variables after every top-level statement, then lets the user walk back and
// forth through the recorded steps at a prompt.  Nothing is run again while
// walking: travelling in time is browsing the recording.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tarvo {

struct DebugStep {
    uint64_t index = 0;
    // The 1-based source line the view marks and centres on.
    uint64_t line = 1;
    // Binding names with the display texts of their values: the program's own
    // names first, then the builtins of the global scope.
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<std::string> output;
};

struct TimeTravelState {
    std::vector<DebugStep> steps;
    std::vector<std::string> source_lines;
    uint64_t current = 0;
};

void debugger_record_step(TimeTravelState& state, uint64_t line,
                          std::vector<std::pair<std::string, std::string>> variables, std::vector<std::string> output);
void debugger_print_step(const TimeTravelState& state);

// Records the program at `path`, then walks the recording with commands read
// from `input` until a quit command or the end of the input.  A failure text
// when the file cannot be read, lexed or parsed, or standard output fails.
Result<Unit, std::string> run_time_travel_debugger(const std::string& path, std::FILE* input = stdin);

}  // namespace tarvo
