// The handlers of the developer-tool rows: tests, formatter, linter, debugger,
// language server and tutor.
#pragma once

#include "cli/commands/cli_command.hpp"

namespace tarvo {

int handle_test_suite(const CliCommand& command, const Cli& cli);  // uji, test
int handle_format(const CliCommand& command, const Cli& cli);      // format
int handle_lint(const CliCommand& command, const Cli& cli);        // periksa
int handle_debug(const CliCommand& command, const Cli& cli);       // debug
int handle_lsp(const CliCommand& command, const Cli& cli);         // lsp
int handle_tutor(const CliCommand& command, const Cli& cli);       // learn, tutor

}  // namespace tarvo
