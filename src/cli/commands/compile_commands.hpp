// The artefact commands that turn one source file into generated code: eBPF C,
// a WebAssembly module with its runner page, Rust source, a native executable,
// LLVM IR, a WGSL shader, and the HTML page a TarvoUI program renders.  Each
// returns the process's exit status.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

int compile_ebpf(const std::string& source_path, const std::optional<std::string>& output);
int compile_wasm(const std::string& source_path, const std::optional<std::string>& output);
int emit_native_source(const std::string& source_path, const std::optional<std::string>& output);
int compile_executable(const std::string& source_path, const std::optional<std::string>& output);
int emit_llvm_ir(const std::string& source_path, const std::optional<std::string>& output);
int compile_wgsl(const std::string& source_path, const std::optional<std::string>& output);
int run_ui_app(const std::string& source_path);

}  // namespace tarvo
