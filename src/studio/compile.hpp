// The compile endpoints: the source through one of the six emitters into the
// compile folder, answered with a short summary.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// Relative to the working folder, not to the workspace root.
inline constexpr std::string_view kStudioCompileDir = "target/tarvo_compile";

// "native" exe, "rust" rs, "llvm" ll, "wasm" wasm, "wgsl" wgsl, "ebpf" bpf.c,
// anything else "out".
std::string_view studio_compile_extension(std::string_view target);

// "nama" without everything up to its last "/" or "\".
std::string studio_compile_base_name(std::string_view name);

std::string studio_api_compile(std::string_view body, std::string_view target);

}  // namespace tarvo
