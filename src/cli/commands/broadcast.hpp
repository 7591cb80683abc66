// `tarvo broadcast` (alias `mcr`) and the broadcast rows of `tarvo studio`:
// the nested tables, the reading of their matches and the handlers that start
// the signalling server or open its pages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"

namespace tarvo {

struct BroadcastRun {
    uint16_t port;
    std::string bind;
    bool open;
};
struct BroadcastKamera {
    std::string cam;
    uint16_t port;
};
struct BroadcastVar {
    uint16_t port;
};
using BroadcastCommand = std::variant<BroadcastRun, BroadcastKamera, BroadcastVar>;

struct StudioRun : BroadcastRun {};
struct StudioMcr : BroadcastRun {};
struct StudioIde {
    uint16_t port;
};
using StudioCommand = std::variant<StudioRun, StudioMcr, StudioIde>;

extern const args::NestedSpec kBroadcastSubcommands;
extern const args::NestedSpec kStudioSubcommands;

Result<BroadcastCommand, args::ParseError> broadcast_subcommand_from_matches(const NestedCommand& nested);
Result<StudioCommand, args::ParseError> studio_subcommand_from_matches(const NestedCommand& nested);

// Runs the signalling server until the process ends; a failure to start is
// reported on stderr and gives status 1.
int broadcast_studio_command(const std::string& bind, uint16_t port, bool open);

// The line printed when `kamera` / `var` open a page (and the address opened).
std::string broadcast_page_address(const BroadcastCommand& command);
std::string broadcast_page_line(const BroadcastCommand& command, bool colour);

int handle_broadcast(const CliCommand& command, const Cli& cli);
int handle_studio(const CliCommand& command, const Cli& cli);

}  // namespace tarvo
