// The readable listing of one chunk: header, one row per instruction (index,
// source line, opcode, operands) and the constant pool.
#pragma once

#include <string>
#include <string_view>

#include "compiler/bytecode.hpp"

namespace tarvo {

std::string bytecode_disassemble(const Chunk& chunk, std::string_view name);

}  // namespace tarvo
