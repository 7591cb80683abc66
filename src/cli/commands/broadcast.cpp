/*
 * Reads the nested matches of the broadcast and studio commands into typed records and acts on
 * them. Each handler first checks for a nested command. Without one, broadcast starts the
 * signalling server from the parent's own options, and studio serves the IDE. With one, the nested
 * name picks a reader that pulls port, bind, open or cam from the matches. A missing value becomes
 * a required-argument error and an unknown name an unrecognized-subcommand error; both are
 * reported through report_reader_error. Run-like records start the server, while kamera and var
 * open a page in the browser and print one line.
 */
#include "cli/commands/broadcast.hpp"

#include <fmt/format.h>

#include "base/colour.hpp"
#include "studio/server.hpp"
#include "sys/platform.hpp"
#include "web/broadcast_server/server.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::CommandSpec;
using args::ValueType;

// Option -p, read as a U16 value with default 8080; read_port narrows the unsigned it gets back to
// uint16_t.
constexpr ArgSpec kPort{"port", ArgKind::Option, 'p', "PORT", false, args::default_unsigned(8080), ValueType::U16};
// Loopback unless asked: the server has no login, and phones join it only when
// the operator opens it to the network on purpose.
constexpr ArgSpec kBindAddress{"bind", ArgKind::Option, 'b', "BIND", false, args::default_text("127.0.0.1"),
                               ValueType::Text};
// --open has no short letter (0) and no default; being a Flag it is read with get_flag, not as
// text.
constexpr ArgSpec kOpenFlag{"open", ArgKind::Option, 0, "OPEN", false, {}, ValueType::Flag};
constexpr ArgSpec kCam{"cam", ArgKind::Option, 'c', "CAM", false, args::default_text("cam_a_wide"), ValueType::Text};

// The argument lists of the rows: run and mcr take port, bind and open; kamera takes cam and port;
// var and ide take only the port.
constexpr ArgSpec kRunArgs[] = {kPort, kBindAddress, kOpenFlag};
constexpr ArgSpec kKameraArgs[] = {kCam, kPort};
constexpr ArgSpec kPortArgs[] = {kPort};

constexpr std::string_view kRunAbout = "Jalankan MCR Broadcasting Studio & Live Signaling Server (OB Van Launcher)";
// The row names must agree with the branches of broadcast_subcommand_from_matches and with
// broadcast_subcommand_exists in cli_command.cpp, or a row parses but is refused.
constexpr CommandSpec kBroadcastTable[] = {
    {"run", kRunAbout, kRunArgs},
    {"kamera", "Buka halaman kamera smartphone langsung di browser", kKameraArgs},
    {"var", "Buka halaman tablet dewan wasit VAR langsung di browser", kPortArgs},
};
// run and mcr share the run arguments, and both end in the same server start.
constexpr CommandSpec kStudioTable[] = {
    {"run", kRunAbout, kRunArgs},
    {"mcr", "Alias Run: mcr / broadcast", kRunArgs},
    {"ide", "Buka IDE Editor Mandiri", kPortArgs},
};

// Every port option carries a default, so an absent value here becomes a MissingRequired error
// naming "port", not a fallback.
Result<uint16_t, args::ParseError> read_port(const args::Matches& m) {
    if (auto port = m.get_unsigned("port")) return static_cast<uint16_t>(*port);
    return Err(missing_argument("port"));
}

Result<BroadcastRun, args::ParseError> read_run(const args::Matches& m) {
    const uint16_t port = TRY(read_port(m));
    auto bind = m.get_string("bind");
    if (!bind) return Err(missing_argument("bind"));
    // get_flag gives an optional: only its absence is an error, while false is a valid answer.
    auto open = m.get_flag("open");
    if (!open) return Err(missing_argument("open"));
    return BroadcastRun{port, *bind, *open};
}

// The parent's own `port`, `bind` and `open`, used when no nested command is given.
BroadcastRun parent_run(const CliCommand& command) {
    return BroadcastRun{static_cast<uint16_t>(command.optional_unsigned("port").value_or(8080)),
                        command.optional_text("bind").value_or("127.0.0.1"), command.flag("open")};
}

}  // namespace

// With the leading false the nested command may be left out, which is why both handlers also work
// without one.
const args::NestedSpec kBroadcastSubcommands{false, kBroadcastTable};
const args::NestedSpec kStudioSubcommands{false, kStudioTable};

Result<BroadcastCommand, args::ParseError> broadcast_subcommand_from_matches(const NestedCommand& nested) {
    const args::Matches& m = nested.matches;
    // The names are tested in table order, and TRY returns a reader's error at once.
    if (nested.name == "run") return BroadcastCommand{TRY(read_run(m))};
    if (nested.name == "kamera") {
        auto cam = m.get_string("cam");
        if (!cam) return Err(missing_argument("cam"));
        return BroadcastCommand{BroadcastKamera{*cam, TRY(read_port(m))}};
    }
    if (nested.name == "var") return BroadcastCommand{BroadcastVar{TRY(read_port(m))}};
    return Err(unrecognized_subcommand(nested.name));
}

Result<StudioCommand, args::ParseError> studio_subcommand_from_matches(const NestedCommand& nested) {
    const args::Matches& m = nested.matches;
    if (nested.name == "run") return StudioCommand{StudioRun{TRY(read_run(m))}};
    if (nested.name == "mcr") return StudioCommand{StudioMcr{TRY(read_run(m))}};
    if (nested.name == "ide") return StudioCommand{StudioIde{TRY(read_port(m))}};
    return Err(unrecognized_subcommand(nested.name));
}

// broadcast_server_launch comes back only with an error message, so whatever it returns is printed
// as a failure with status 1. stdout is flushed first so the server's own lines come before the
// error.
int broadcast_studio_command(const std::string& bind, uint16_t port, bool open) {
    BroadcastServerState state = broadcast_server_new(bind, port);
    const std::string error = broadcast_server_launch(state, open, stdout);
    std::fflush(stdout);
    fmt::print(stderr, "❌ Galat menjalankan MCR Broadcast Studio: {}\n", error);
    return 1;
}

std::string broadcast_page_address(const BroadcastCommand& command) {
    if (const auto* kamera = std::get_if<BroadcastKamera>(&command))
        return fmt::format("http://localhost:{}/kamera?cam={}", kamera->port, kamera->cam);
    return fmt::format("http://localhost:{}/var", std::get<BroadcastVar>(command).port);
}

std::string broadcast_page_line(const BroadcastCommand& command, bool colour) {
    const std::string address = paint(broadcast_page_address(command), {Colour::BrightCyan}, colour);
    if (const auto* kamera = std::get_if<BroadcastKamera>(&command))
        return fmt::format("📱 Membuka Viewfinder Kamera {} di {}\n", paint(kamera->cam, {Colour::BrightGreen}, colour),
                           address);
    return fmt::format("⚖️  Membuka Terminal VAR Dewan Wasit di {}\n", address);
}

int handle_broadcast(const CliCommand& command, const Cli&) {
    if (!command.nested) {
        const BroadcastRun run = parent_run(command);
        return broadcast_studio_command(run.bind, run.port, run.open);
    }
    auto sub = broadcast_subcommand_from_matches(*command.nested);
    if (!sub.is_ok()) return report_reader_error(sub.error());
    // run is sent to the server before any page work, because broadcast_page_address cannot take a
    // BroadcastRun.
    if (const auto* run = std::get_if<BroadcastRun>(&sub.value()))
        return broadcast_studio_command(run->bind, run->port, run->open);
    // The page is opened before the line is printed; the line is coloured only when stdout takes
    // colour.
    open_in_browser(broadcast_page_address(sub.value()));
    std::fputs(broadcast_page_line(sub.value(), colour_enabled(stdout)).c_str(), stdout);
    return 0;
}

int handle_studio(const CliCommand& command, const Cli&) {
    if (command.nested) {
        auto sub = studio_subcommand_from_matches(*command.nested);
        if (!sub.is_ok()) return report_reader_error(sub.error());
        // StudioRun and StudioMcr are distinct types with the same fields, so each needs its own
        // get_if.
        if (const auto* run = std::get_if<StudioRun>(&sub.value()))
            return broadcast_studio_command(run->bind, run->port, run->open);
        if (const auto* mcr = std::get_if<StudioMcr>(&sub.value()))
            return broadcast_studio_command(mcr->bind, mcr->port, mcr->open);
        // What remains can only be StudioIde; studio_serve's outcome is not checked and the status
        // is 0.
        studio_serve(std::get<StudioIde>(sub.value()).port);
        return 0;
    }
    // The command alone opens the IDE too.
    studio_serve(static_cast<uint16_t>(command.optional_unsigned("port").value_or(8080)));
    return 0;
}

}  // namespace tarvo
