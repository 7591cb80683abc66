// The compile-and-run pipeline behind `tarvo jit`: lex, parse, fold constant
// arithmetic, compile to bytecode and run on the register VM; when the
// compiler refuses the program or the machine's run ends with an error, the
// interpreter runs the same program from its start.  Its output is what
// `tarvo FILE` prints: the bytes the machine already printed are dropped from
// the interpreter's output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "compiler/vm.hpp"
#include "lang/ast.hpp"
#include "runtime/control_flow.hpp"

namespace tarvo {

struct JitRunReport {
    std::string mode;
    double elapsed_ms = 0;
    uint64_t instructions = 0;
    double mips = 0;
    uint64_t ic_hits = 0;
    uint64_t deopts = 0;
    uint32_t osr_promotions = 0;
    JitTier tier = JitTier::Tier0Interpreter;
};

inline constexpr const char* kFallbackMode = "AST-Optimized Fallback JIT";

// Replaces a binary expression of two number literals (`+`, `-`, `*`, and `/`
// by a nonzero literal) by its value, bottom-up through nested binary
// operands; looks inside no other kind of expression.
void fold_constant_binary(Expr& expr);
// Folds the expression of an expression statement, a declaration's
// initializer, and the statements of blocks and function bodies.
void fold_constants_in_statement(Stmt& stmt);

// Runs `source`; the interpreter that may take over searches `module_folder`
// for modules (the script's folder, as on the run road).  A lexical or syntax
// error, or the interpreter's failure, is the error result.
Result<JitRunReport, ControlFlow> jit_compile_and_run(bool fold_constants, std::string_view source,
                                                      const std::string& module_folder);

}  // namespace tarvo
