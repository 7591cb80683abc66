// The nested command tables that the top-level entries of the front ends carry.
// Each front end (database, solutions, DevOps, enterprise, frontier, client and
// bridge command lines) owns its table; until it lands, its table names its
// nested commands and leaves their arguments undeclared (`CommandSpec::raw_words`),
// so that the command line already rejects unknown nested commands while the
// dispatch reports the front end as unavailable.
#pragma once

#include "cli/args/spec.hpp"

namespace tarvo {

extern const args::NestedSpec kMobileSubcommands;
extern const args::NestedSpec kPaymentSubcommands;
extern const args::NestedSpec kGame3dSubcommands;
extern const args::NestedSpec kHealthSubcommands;
extern const args::NestedSpec kSmartcitySubcommands;
extern const args::NestedSpec kSecuritySubcommands;
extern const args::NestedSpec kTpkgSubcommands;
extern const args::NestedSpec kContainerSubcommands;
extern const args::NestedSpec kPodSubcommands;
extern const args::NestedSpec kKubeSubcommands;
extern const args::NestedSpec kExamSubcommands;
extern const args::NestedSpec kAdSubcommands;
extern const args::NestedSpec kAiSubcommands;
extern const args::NestedSpec kBifastSubcommands;
extern const args::NestedSpec kWasmComponentSubcommands;
extern const args::NestedSpec kNotebookSubcommands;
extern const args::NestedSpec kAutomotiveSubcommands;
extern const args::NestedSpec kTelecomSubcommands;
extern const args::NestedSpec kIiotSubcommands;
extern const args::NestedSpec kQuantumSubcommands;
extern const args::NestedSpec kPillarsSubcommands;
extern const args::NestedSpec kUnikernelSubcommands;
extern const args::NestedSpec kMcpSubcommands;
extern const args::NestedSpec kSbomSubcommands;
extern const args::NestedSpec kChaosSubcommands;

}  // namespace tarvo
