// `tarvo workspace`: the dashboard page of a sample workspace, the page of a
// new collaboration room, the development server of both pages and the
// status screen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"

namespace tarvo {

struct WorkspaceDasbor {
    std::string nama;
    std::string output;
};
struct WorkspaceCollab {
    std::string room;
    std::string doc;
    std::string output;
};
struct WorkspaceDev {
    uint16_t port = 8080;
};
struct WorkspaceStatus {};
using WorkspaceCommand = std::variant<WorkspaceDasbor, WorkspaceCollab, WorkspaceDev, WorkspaceStatus>;

extern const args::NestedSpec kWorkspaceSubcommands;

Result<WorkspaceCommand, args::ParseError> workspace_subcommand_from_matches(const NestedCommand& nested);
// The exit status: 1 when a page could not be written or the server's port
// not bound.  `dev` serves until the process is interrupted.
int workspace_command(const WorkspaceCommand& command, std::FILE* out, std::FILE* err);

int handle_workspace(const CliCommand& command, const Cli& cli);  // workspace

}  // namespace tarvo
