// The handlers that the command table's rows point at: thin adapters that take
// an entry's fields and call the road or command that does the work.
#pragma once

#include "cli/commands/cli_command.hpp"

namespace tarvo {

int handle_run_file(const CliCommand& command, const Cli& cli);       // jalankan, run
int handle_tokens(const CliCommand& command, const Cli& cli);         // tokens
int handle_ast(const CliCommand& command, const Cli& cli);            // ast
int handle_repl(const CliCommand& command, const Cli& cli);           // repl
int handle_project_init(const CliCommand& command, const Cli& cli);   // inisialisasi, new
int handle_dap(const CliCommand& command, const Cli& cli);            // dap
int handle_firmware(const CliCommand& command, const Cli& cli);       // embedded, firmware

}  // namespace tarvo
