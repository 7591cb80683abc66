// The page written beside a WebAssembly module (by the `wasm` command and the
// Studio's compile endpoint): it fetches the module, instantiates it and shows
// what its exports main and tambah give.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// `module_file` is a file name (no folder), escaped wherever the page holds it.
std::string wasm_runner_page(std::string_view module_file);

}  // namespace tarvo
