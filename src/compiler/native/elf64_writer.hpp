// A static ELF-64 executable of fixed layout around a NativeEmitter's code and
// data: the code page at 0x401000 (also the entry point) and, when there is
// data, one read-write data page after it.  No section headers, no symbols, no
// interpreter.  The caller stores the bytes and sets the file's permissions.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/native/native_emitter.hpp"

namespace tarvo {

// Virtual address of the data page: 0x402000 while the code fits in one page,
// otherwise the first page boundary after the code (so that the two segments
// never overlap).
uint64_t elf64_data_address(const NativeEmitter& e);

// The complete file.  Reads `code`, `data`, `arch` and `data_refs`; every data
// address in the code is moved along with the data page.  Never fails.
std::vector<uint8_t> elf64_write_executable(const NativeEmitter& e);

}  // namespace tarvo
