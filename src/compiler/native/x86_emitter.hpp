// A parsed program straight into x86-64 machine code for Linux, wrapped as a
// static executable: no assembler, linker or C library.  Every value is a
// signed 64-bit integer kept in rax, every variable an rbp-relative slot,
// calls pass up to six arguments in the System V registers, output and exit
// are direct system calls and numbers print through `__tarvo_print_i64`, a
// routine built into every program.  Constructs outside this integer subset
// compile to no code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "compiler/native/native_emitter.hpp"
#include "lang/ast.hpp"

namespace tarvo {

// The executable's bytes, or the error text of a program that cannot be linked
// (a call of a routine that no function declares).
Result<std::vector<uint8_t>, std::string> native_emit_program(const Program& program);

Result<std::vector<uint8_t>, std::string> x86_emit_program(NativeEmitter& e, const Program& program);
Result<Unit, std::string> x86_emit_stmt(NativeEmitter& e, const Stmt& stmt, bool top_level);
// Leaves the value in rax.
Result<Unit, std::string> x86_emit_expr(NativeEmitter& e, const Expr& expr);
// The name's frame displacement, handing out the next slot for a new name.
int32_t x86_slot_for(NativeEmitter& e, const std::string& name);

}  // namespace tarvo
