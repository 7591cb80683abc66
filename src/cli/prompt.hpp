// The interactive prompt, opened when the command line names neither a file nor
// a subcommand, and by `repl`.  Returns the process's exit status.
#pragma once

namespace tarvo {

int run_prompt();

}  // namespace tarvo
