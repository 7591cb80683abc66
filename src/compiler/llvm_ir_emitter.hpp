// The LLVM target: one textual IR module for x86-64 Linux in which every value
// is a double.  Top-level functions become functions of doubles, external
// blocks become declarations, and the other top-level statements the body of
// `main`.  Statements without a rule are skipped and expressions without one
// become 0.0, but the module is always one that LLVM accepts: a parameter is
// stored into its slot on entry, a name is declared once, and a read of a name
// without a slot or a call of a function the module lacks fails, naming it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/result.hpp"
#include "runtime/control_flow.hpp"

namespace tarvo {

struct Program;
struct Expr;

struct LlvmIrEmitter {
    std::string output;
    uint64_t next_temp = 1;  // numbered once per module, across all functions
    // The variable slots visible where the emitter stands, and the program's
    // functions with their parameter counts.
    std::unordered_set<std::string> slots;
    std::unordered_map<std::string, size_t> functions;
};

// An expression's instruction lines (each "  ...\n") and its operand.
struct LlvmIrValue {
    std::string code;
    std::string value;
};

Result<std::string, ControlFlow> llvm_ir_emit_module(LlvmIrEmitter& emitter, const Program& program);
Result<LlvmIrValue, ControlFlow> llvm_ir_emit_expression(LlvmIrEmitter& emitter, const Expr& expr);
Result<LlvmIrValue, ControlFlow> llvm_ir_emit_call(LlvmIrEmitter& emitter, const Expr& call);
// The argument text of a mathematical call without argument.
std::string_view llvm_ir_double_zero();

}  // namespace tarvo
