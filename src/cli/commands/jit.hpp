// The `jit` command: runs a program on the register VM (or, for what the VM
// does not run, on the interpreter) and prints the run's statistics screen.
#pragma once

#include <string>

namespace tarvo {

// Prints the screen; every outcome ends with status 0.
void run_jit_command(const std::string& path);

}  // namespace tarvo
