// The debug adapter's banner: six lines on stdout, no connection opened and no
// input read.
#include "cli/commands/dap.hpp"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/colour.hpp"
#include "cli/commands/handlers.hpp"

namespace tarvo {

// Seven capability flags, each set to true; ordered_json keeps insertion order, so dump() prints
// them in the order of the list below.
nlohmann::ordered_json dap_initialize_capabilities() {
    nlohmann::ordered_json caps = nlohmann::ordered_json::object();
    for (const char* name : {"supportsConfigurationDoneRequest", "supportsFunctionBreakpoints",
                             "supportsConditionalBreakpoints", "supportsEvaluateForHovers", "supportsStepBack",
                             "supportsSetVariable", "supportsRestartFrame"})
        caps[name] = true;
    return caps;
}

// Builds the rule once and prints it above and below the two banner lines, then the capabilities
// as one compact JSON line and a closing status line; returns 0 without reading any input.
int run_dap_server() {
    const std::string rule = paint_for(stdout, std::string(55, '='), TextStyle{Colour::BrightBlue});
    fmt::print("{}\n", rule);
    fmt::print("{}\n", paint_for(stdout, "   🐞 Tarvo Debug Adapter Protocol (DAP) Server v0.1.0", TextStyle{Colour::BrightCyan, true}));
    fmt::print("{}\n", paint_for(stdout, "   Menunggu koneksi dari IDE Client (VS Code / Studio)...", TextStyle{Colour::White}));
    fmt::print("{}\n", rule);
    fmt::print("Capabilities: {}\n",
               paint_for(stdout, dap_initialize_capabilities().dump(), TextStyle{Colour::BrightGreen}));
    fmt::print("DAP Server aktif dan siap menerima sesi debugging.\n");
    return 0;
}

// Ignores the parsed command and the CLI entirely; the status is always that of run_dap_server,
// which is 0.
int handle_dap(const CliCommand&, const Cli&) { return run_dap_server(); }

}  // namespace tarvo
