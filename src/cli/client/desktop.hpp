// `tarvo desktop`: create, audit, bundle and package desktop projects.  The
// table declares the ten nested commands (aliases are commands of their own),
// the reader turns a parse into a `DesktopSubcommand`, and `desktop_command`
// calls the framework's service and prints its status screen.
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

// The declared order is the tag.
enum class DesktopTag : uint8_t { Inisialisasi, New, Buat, Jalankan, Run, Bangun, Build, Periksa, Paket, Package };

struct DesktopCreate {
    std::string nama;
    std::optional<std::string> output;
    std::string template_name;
};
struct DesktopRun {
    std::string target;
    uint16_t port;
    bool dev;
};
struct DesktopBuild {
    std::string target;
    std::string platform;
    std::optional<std::string> output;
};
struct DesktopAudit {
    std::string target;
};
struct DesktopPackage {
    std::string target;
    std::string format;
    std::optional<std::string> output;
};

struct DesktopSubcommand {
    DesktopTag tag;
    std::variant<DesktopCreate, DesktopRun, DesktopBuild, DesktopAudit, DesktopPackage> fields;
};

extern const args::NestedSpec kDesktopSubcommands;

Result<DesktopSubcommand, args::ParseError> desktop_subcommand_from_matches(const NestedCommand& nested);
// Prints the screen of the subcommand; gives the exit status (1 on failure).
int desktop_command(const DesktopSubcommand& sub, std::FILE* out, std::FILE* err);

int handle_desktop(const CliCommand& command, const Cli& cli);  // desktop

}  // namespace tarvo
