// The Rust target: one stand-alone Rust source file made of a fixed prelude
// (a display trait, the printing macros `cetak!` and `tulis!`, helpers that give
// built-in names a meaning), every top-level function, then `fn main()` with
// the other top-level statements.  Numbers are f64.  Statements without a rule
// are skipped and expressions without one become 0.0; the text need not
// compile, but a text literal or a name never turns into code: literals carry
// full Rust escapes and names that are Rust keywords are raw identifiers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "runtime/control_flow.hpp"

namespace tarvo {

struct Program;
struct Stmt;
struct Expr;

struct RustEmitter {
    std::string output;
    uint32_t indent = 0;
};

RustEmitter rust_emitter_new();
Result<std::string, ControlFlow> rust_emit_program(RustEmitter& emitter, const Program& program);
Result<Unit, ControlFlow> rust_emit_statement(RustEmitter& emitter, const Stmt& stmt);
std::string rust_emit_expression(const Expr& expr);
// Four spaces per level, the text, a line feed.
void rust_emit_line(RustEmitter& emitter, std::string_view text);

}  // namespace tarvo
