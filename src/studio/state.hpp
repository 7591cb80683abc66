// The Studio's two pieces of process-wide state: the workspace root, the
// folder every file handler starts from, and the REPL state, the one
// persistent interpreter of the IDE's REPL panel.
//
// Values never leave the thread that made them (the cycle collector is per
// thread), so the REPL's interpreter lives on a thread of its own: a REPL user
// holds the REPL lock for its whole operation and hands its work to that
// thread.  A lock is broken when work under it failed abnormally; the mark
// stays until the process ends.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/interpreter.hpp"

namespace tarvo {

// A copy of the root; "workspace" when nothing has set it.
std::string studio_workspace_root();
void studio_set_workspace_root(std::string root);

struct StudioReplState {
    Interpreter interpreter;
    std::vector<std::string> history;  // oldest first
    std::unordered_map<std::string, std::string> variables;
};

// Creates the state (its thread and interpreter) unless it exists.
void studio_repl_state_init();

// Runs `work` on the REPL thread with the state, holding the REPL lock.
// False, without running it, when the lock is broken.  Work that throws
// breaks the lock and the exception reaches the caller.
bool studio_repl_with(const std::function<void(StudioReplState&)>& work);

// Holds the REPL lock while `work` runs on the calling thread with what does
// not need the interpreter; false when the lock is broken.
bool studio_repl_variables(const std::function<void(const std::unordered_map<std::string, std::string>&)>& work);

}  // namespace tarvo
