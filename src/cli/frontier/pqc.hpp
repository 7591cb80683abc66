// `tarvo kripto` (and its alias `pqc`): three screens of the post-quantum
// model at work: a key encapsulation between two parties, a signature over a
// message and a threshold proof.  Nothing is read, written or kept.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"

namespace tarvo {

struct PqcKyber {
    uint16_t bits;
};
struct PqcDilithium {
    std::string pesan;
};
struct PqcZkp {
    uint64_t rahasia;
    uint64_t ambang;
};
using PqcSubcommand = std::variant<PqcKyber, PqcDilithium, PqcZkp>;

extern const args::NestedSpec kPqcSubcommands;

Result<PqcSubcommand, args::ParseError> pqc_subcommand_from_matches(const NestedCommand& nested);
// Prints the screen of the subcommand; failures are lines on `err`.
void pqc_command(const PqcSubcommand& sub, std::FILE* out, std::FILE* err);

int handle_pqc(const CliCommand& command, const Cli& cli);  // kripto, pqc

}  // namespace tarvo
