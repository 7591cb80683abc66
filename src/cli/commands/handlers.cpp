// Adapters from table rows to the roads and commands that do the work: each
// takes its entry's fields and passes them on.
#include "cli/commands/handlers.hpp"

#include "cli/commands/bench_watch.hpp"
#include "cli/commands/bundle.hpp"
#include "cli/commands/compile_commands.hpp"
#include "cli/commands/doc_gen.hpp"
#include "cli/commands/doc_site.hpp"
#include "cli/commands/jit.hpp"
#include "cli/commands/profile.hpp"
#include "cli/commands/vendor.hpp"
#include "cli/driver.hpp"
#include "cli/prompt.hpp"

namespace tarvo {

// The only adapter that reads the Cli: the run uses its `profil` setting.
int handle_run_file(const CliCommand& command, const Cli& cli) {
    return run_source_file(command.text("berkas"), cli.profil);
}

// Like `ast`, this passes only the file name; whatever the called command returns becomes the exit
// status.
int handle_tokens(const CliCommand& command, const Cli&) { return command_tokens(command.text("berkas")); }

int handle_ast(const CliCommand& command, const Cli&) { return command_ast(command.text("berkas")); }

// The prompt needs none of the entry's fields.
int handle_repl(const CliCommand&, const Cli&) { return run_prompt(); }

int handle_profile(const CliCommand& command, const Cli&) { return run_memory_profile(command.text("berkas")); }

int handle_docgen(const CliCommand& command, const Cli&) {
    return run_docgen_command(command.text("berkas"), command.optional_text("output"));
}

int handle_doc_site(const CliCommand& command, const Cli&) {
    // The port defaults to 8090 when none is given; the cast to uint16_t keeps only the low 16
    // bits of the value.
    return run_doc_site_command(command.text("dir"), command.text("output"), command.flag("serve"),
                                static_cast<uint16_t>(command.optional_unsigned("port").value_or(8090)));
}

int handle_jit(const CliCommand& command, const Cli&) {
    // run_jit_command returns nothing, so the status is 0 whether the file ran, failed to read or
    // failed to run.
    run_jit_command(command.text("berkas"));
    return 0;
}

int handle_benchmark(const CliCommand& command, const Cli&) { return run_benchmark_command(command.text("berkas")); }

int handle_watch(const CliCommand& command, const Cli&) { run_watch_command(command.text("berkas")); }

int handle_vendor(const CliCommand& command, const Cli&) {
    // The output is passed as an optional, so choosing a default when it is absent is left to the
    // called command.
    return run_vendor_command(command.text("dir"), command.optional_text("output"));
}

int handle_compile_executable(const CliCommand& command, const Cli&) {
    // This and the emit, llvm, wasm, gpu and ebpf adapters share one shape: the source file plus
    // an optional output, with the callee's status returned unchanged.
    return compile_executable(command.text("berkas"), command.optional_text("output"));
}

int handle_emit(const CliCommand& command, const Cli&) {
    return emit_native_source(command.text("berkas"), command.optional_text("output"));
}

int handle_llvm(const CliCommand& command, const Cli&) {
    return emit_llvm_ir(command.text("berkas"), command.optional_text("output"));
}

int handle_wasm(const CliCommand& command, const Cli&) {
    return compile_wasm(command.text("berkas"), command.optional_text("output"));
}

int handle_gpu(const CliCommand& command, const Cli&) {
    return compile_wgsl(command.text("berkas"), command.optional_text("output"));
}

int handle_ebpf(const CliCommand& command, const Cli&) {
    return compile_ebpf(command.text("berkas"), command.optional_text("output"));
}

// Packing reports a failure on stderr but always ends with status 0.
int handle_bundle(const CliCommand& command, const Cli&) {
    // The `mobile` flag is passed straight through to the packer.
    run_bundle_command(command.text("berkas"), command.optional_text("output"), command.flag("mobile"));
    return 0;
}

// Only the file name is passed, and the app's status is returned.
int handle_ui(const CliCommand& command, const Cli&) { return run_ui_app(command.text("berkas")); }

}  // namespace tarvo
