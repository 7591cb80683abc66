// `tarvo web` / `tarvo cloud` (and the top-level `tarvo deploy`): the nested
// command table, its reading into a `WebCommand` and the handler that drives
// the cloud platform and prints its screens.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"

namespace tarvo {

// `new` reads as `init` and `ls` as `list`: the handler treats them alike.
struct WebInit {
    std::string nama;
    std::optional<std::string> output;
};
struct WebDeploy {
    std::string dir;
    bool prod = false;
};
struct WebDev {
    std::string dir;
    uint16_t port = 3000;
};
struct WebList {
    std::optional<std::string> proyek;
};
struct WebRollback {
    std::string proyek;
    std::string deploy_id;
};
struct WebEnvSet {
    std::string kunci, nilai, proyek;
    bool prod = false;
};
struct WebEnvLs {
    std::string proyek;
};
struct WebEnvRm {
    std::string kunci, proyek;
    bool prod = false;
};
using WebEnvCommand = std::variant<WebEnvSet, WebEnvLs, WebEnvRm>;
struct WebEnv {
    WebEnvCommand command;
};
struct WebMetrics {
    std::optional<std::string> proyek;
};
struct WebDashboard {
    uint16_t port = 8088;
};
using WebCommand = std::variant<WebInit, WebDeploy, WebDev, WebList, WebRollback, WebEnv, WebMetrics, WebDashboard>;

extern const args::NestedSpec kCloudSubcommands;

Result<WebCommand, args::ParseError> cloud_subcommand_from_matches(const NestedCommand& nested);
// Prints the command's screen; gives the exit status.  `dev` and `dashboard`
// return only when their server fails to start.
int cloud_command(const WebCommand& command, std::FILE* out, std::FILE* err);

int handle_cloud(const CliCommand& command, const Cli& cli);   // web, cloud
int handle_deploy(const CliCommand& command, const Cli& cli);  // deploy

}  // namespace tarvo
