// `tarvo web3`: Keccak-256 digests, EIP-55 addresses and the status screen.
#pragma once

#include <cstdio>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"

namespace tarvo {

// The text whose bytes are digested.
struct Web3Keccak {
    std::string teks;
};
// The address as typed; it is parsed only when the command runs.
struct Web3Checksum {
    std::string address;
};
struct Web3Status {};
using Web3Command = std::variant<Web3Keccak, Web3Checksum, Web3Status>;

extern const args::NestedSpec kWeb3Subcommands;

// Fails with a missing-argument or an unrecognized-subcommand error.
Result<Web3Command, args::ParseError> web3_subcommand_from_matches(const NestedCommand& nested);
void web3_command(const Web3Command& command, std::FILE* out, std::FILE* err);

int handle_web3(const CliCommand& command, const Cli& cli);  // web3

}  // namespace tarvo
