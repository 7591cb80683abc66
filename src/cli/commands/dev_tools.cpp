// Adapters from the developer-tool rows to the tools: each takes its entry's
// fields, calls the tool and turns its outcome into the exit status.
#include "cli/commands/dev_tools.hpp"

#include <fmt/format.h>

#include "base/colour.hpp"
#include "cli/commands/format_lint.hpp"
#include "runtime/output_capture.hpp"
#include "tools/debugger.hpp"
#include "tools/lsp.hpp"
#include "tools/test_runner.hpp"
#include "tools/tutor.hpp"

namespace tarvo {

int handle_test_suite(const CliCommand& command, const Cli&) {
    // A run with a failed test ends with status 1, so that a CI job sees it.
    const TestSuiteCounts counts = run_test_suite(command.optional_text("berkas").value_or("."));
    return counts.failed > 0 ? 1 : 0;
}

int handle_format(const CliCommand& command, const Cli&) {
    const bool periksa = command.flag("periksa");
    const bool ok = run_format_command(command.text("berkas"), command.flag("tulis"), periksa,
                                       format_style_or_keep(command.optional_text("style")));
    return periksa && !ok ? 1 : 0;
}

int handle_lint(const CliCommand& command, const Cli&) {
    run_lint_command(command.text("berkas"));
    return 0;
}

int handle_debug(const CliCommand& command, const Cli&) {
    auto result = run_time_travel_debugger(command.text("berkas"));
    if (result.is_ok()) return 0;
    flush_stdout();
    fmt::print(stderr, "{}\n", paint_for(stderr, result.error(), TextStyle{Colour::BrightRed}));
    return 1;
}

int handle_lsp(const CliCommand&, const Cli&) {
    lsp_serve_stdio();
    return 0;
}

int handle_tutor(const CliCommand& command, const Cli&) {
    if (std::optional<uint64_t> bab = command.optional_unsigned("bab")) tutor_print_chapter(*bab);
    else tutor_print_curriculum();
    return 0;
}

}  // namespace tarvo
