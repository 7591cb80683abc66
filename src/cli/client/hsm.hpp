// `tarvo hsm`: the software HSM on the console.  `status` lists the token's
// slots, `gen-key` makes a non-extractable key pair inside it, `sign` signs a
// text inside it, and `hybrid-kem` runs the hybrid key exchange.  Every run
// makes a fresh token; nothing persists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"

namespace tarvo {

struct HsmStatus {
    uint64_t slot;
};
struct HsmGenKey {
    std::string algorithm;
    std::string label;
    std::string pin;
};
struct HsmSign {
    std::string data;
    std::string label;
    std::string pin;
};
struct HsmHybridKem {};
using HsmSubcommand = std::variant<HsmStatus, HsmGenKey, HsmSign, HsmHybridKem>;

extern const args::NestedSpec kHsmSubcommands;

// A `--pin` not given is the PIN setting (TARVO_HSM_PIN, default 908172).
Result<HsmSubcommand, args::ParseError> hsm_subcommand_from_matches(const NestedCommand& nested);
// Prints the screen; gives the exit status (1 for a failure of the token
// other than a refused PIN).
int hsm_command(const HsmSubcommand& sub, std::FILE* out, std::FILE* err);

int handle_hsm(const CliCommand& command, const Cli& cli);  // hsm

}  // namespace tarvo
