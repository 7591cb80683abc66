// Adapters from table rows to the roads of the driver that take one source file,
// and to the interactive prompt.
#include "cli/commands/handlers.hpp"

#include "cli/driver.hpp"
#include "cli/prompt.hpp"

namespace tarvo {

int handle_run_file(const CliCommand& command, const Cli& cli) {
    return run_source_file(command.text("berkas"), cli.profil);
}

int handle_tokens(const CliCommand& command, const Cli&) { return command_tokens(command.text("berkas")); }

int handle_ast(const CliCommand& command, const Cli&) { return command_ast(command.text("berkas")); }

int handle_repl(const CliCommand&, const Cli&) { return run_prompt(); }

}  // namespace tarvo
