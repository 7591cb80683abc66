// The fixed WebAssembly module.  Every size and count is below 128, so each one
// byte is also its LEB128 form.
#include "compiler/wasm_emitter.hpp"

#include <initializer_list>

namespace tarvo {

namespace {

constexpr uint8_t kWasmI32 = 0x7F;
constexpr uint8_t kWasmFuncType = 0x60;

void wasm_section(std::vector<uint8_t>& out, uint8_t id, std::initializer_list<uint8_t> content) {
    out.push_back(id);
    out.push_back(static_cast<uint8_t>(content.size()));
    out.insert(out.end(), content);
}

}  // namespace

Result<std::vector<uint8_t>, ControlFlow> wasm_emit_module(WasmEmitter& emitter, const Program&) {
    std::vector<uint8_t>& out = emitter.output;
    out.assign({0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00});
    // Types: () -> i32, (i32, i32) -> i32, and the same pair type again, unused.
    wasm_section(out, 1,
                 {3, kWasmFuncType, 0, 1, kWasmI32, kWasmFuncType, 2, kWasmI32, kWasmI32, 1, kWasmI32, kWasmFuncType,
                  2, kWasmI32, kWasmI32, 1, kWasmI32});
    wasm_section(out, 3, {2, 0, 1});
    wasm_section(out, 7, {2, 4, 'm', 'a', 'i', 'n', 0, 0, 6, 't', 'a', 'm', 'b', 'a', 'h', 0, 1});
    // main: i32.const 42; tambah: local.get 0, local.get 1, i32.add.
    wasm_section(out, 10, {2, 4, 0, 0x41, 42, 0x0B, 7, 0, 0x20, 0, 0x20, 1, 0x6A, 0x0B});
    return out;
}

}  // namespace tarvo
