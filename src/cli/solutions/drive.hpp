// `tarvo drive`: a new drive's capacity, the explorer page of a sample drive
// and the status screen.
#pragma once

#include <cstdio>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"

namespace tarvo {

struct DriveInisialisasi {
    std::string nama;
};
struct DriveExplorer {
    std::string output;
};
struct DriveStatus {};
using DriveCommand = std::variant<DriveInisialisasi, DriveExplorer, DriveStatus>;

extern const args::NestedSpec kDriveSubcommands;

Result<DriveCommand, args::ParseError> drive_subcommand_from_matches(const NestedCommand& nested);
// The exit status: 1 when the explorer page could not be written.
int drive_command(const DriveCommand& command, std::FILE* out, std::FILE* err);

int handle_drive(const CliCommand& command, const Cli& cli);  // drive

}  // namespace tarvo
