// The handlers that the command table's rows point at: thin adapters that take
// an entry's fields and call the road or command that does the work.
#pragma once

#include "cli/commands/cli_command.hpp"

namespace tarvo {

int handle_run_file(const CliCommand& command, const Cli& cli);       // jalankan, run
int handle_tokens(const CliCommand& command, const Cli& cli);         // tokens
int handle_ast(const CliCommand& command, const Cli& cli);            // ast
int handle_repl(const CliCommand& command, const Cli& cli);           // repl
int handle_project_init(const CliCommand& command, const Cli& cli);   // inisialisasi, new
int handle_add_module(const CliCommand& command, const Cli& cli);     // tambah
int handle_remove_dependency(const CliCommand& command, const Cli& cli);  // hapus
int handle_install(const CliCommand& command, const Cli& cli);        // pasang
int handle_publish(const CliCommand& command, const Cli& cli);        // publikasi
int handle_dap(const CliCommand& command, const Cli& cli);            // dap
int handle_firmware(const CliCommand& command, const Cli& cli);       // embedded, firmware
int handle_profile(const CliCommand& command, const Cli& cli);        // profile
int handle_docgen(const CliCommand& command, const Cli& cli);         // dok
int handle_doc_site(const CliCommand& command, const Cli& cli);       // doc, tvdoc
int handle_jit(const CliCommand& command, const Cli& cli);           // jit
int handle_benchmark(const CliCommand& command, const Cli& cli);      // tolak-ukur, bench, benchmark
int handle_watch(const CliCommand& command, const Cli& cli);          // tonton, watch
int handle_vendor(const CliCommand& command, const Cli& cli);         // pasok, vendor
int handle_compile_executable(const CliCommand& command, const Cli& cli);  // kompilasi, build
int handle_emit(const CliCommand& command, const Cli& cli);           // emit
int handle_llvm(const CliCommand& command, const Cli& cli);           // llvm
int handle_wasm(const CliCommand& command, const Cli& cli);           // wasm
int handle_gpu(const CliCommand& command, const Cli& cli);            // gpu
int handle_ebpf(const CliCommand& command, const Cli& cli);           // ebpf
int handle_bundle(const CliCommand& command, const Cli& cli);         // kemas, bundle
int handle_ui(const CliCommand& command, const Cli& cli);             // ui

}  // namespace tarvo
