// The WebAssembly target: one fixed 67-byte module (binary format version 1)
// exporting `main` (returns the i32 42) and `tambah` (adds two i32s), whatever
// the program.  The wasm command's runner page calls both exports.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.hpp"
#include "runtime/control_flow.hpp"

namespace tarvo {

struct Program;

struct WasmEmitter {
    std::vector<uint8_t> output;
};

// Replaces the emitter's bytes with the module and returns a copy.  The program
// is not read; no input fails.
Result<std::vector<uint8_t>, ControlFlow> wasm_emit_module(WasmEmitter& emitter, const Program& program);

}  // namespace tarvo
