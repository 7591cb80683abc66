// Top-level dispatch: parse the command line against the command table, then take
// one of three roads.  A subcommand goes to its row's handler; without one, a file
// argument is run as a program; without either, the interactive prompt opens.  A
// row whose subsystem is not in this build says so and ends with status 1.
#include "cli/driver.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"
#include "cli/prompt.hpp"

namespace tarvo {

namespace {

int show(const args::Exit& exit) {
    std::FILE* stream = exit.status == 0 ? stdout : stderr;
    std::fputs(exit.text.c_str(), stream);
    return exit.status;
}

int dispatch(const Cli& cli) {
    if (cli.command) {
        const CliEntry& primary = cli_primary_entry(cli.command->kind);
        if (!primary.handler) {
            fmt::print(stderr, "❌ Perintah '{}' belum tersedia pada build ini.\n", cli_entry(cli.command->kind).name);
            return 1;
        }
        return primary.handler(*cli.command, cli);
    }
    if (cli.berkas) return run_source_file(*cli.berkas, cli.profil);
    return run_prompt();
}

}  // namespace

int driver_main(const std::vector<std::string>& args) {
    auto matches = args::parse_command_line(cli_definition_for(args), args);
    if (matches.is_err()) return show(matches.error());
    auto cli = cli_from_matches(matches.release_value());
    if (cli.is_err()) {
        // The reading step's errors are shown like the parser's own, against a
        // freshly built definition.
        args::Command definition = cli_definition();
        return show(args::usage_error(definition, definition.name, cli.error()));
    }
    return dispatch(cli.value());
}

}  // namespace tarvo
