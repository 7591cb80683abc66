// The bytecode compiler: a parsed program to chunks for the register VM, in
// one forward pass per chunk.  Every expression takes fresh registers, every
// literal a fresh constant; jumps are patched once their targets are known.
//
// It compiles a subset of the language and refuses the rest with a compile
// error, so that the caller runs the program on the interpreter before any
// output: everything the machine runs means what it means to the
// interpreter.  Refused, among others: names not bound in the chunk (a
// function reads only its parameters and its own variables), assignment to
// an undeclared or constant name, callees that are not plain names, calls
// with the wrong number of arguments or that could run before the function's
// declaration has run, functions declared twice, nested, decorated or named
// like the print builtins, function literals, ranges outside `untuk`, `^`,
// `lempar`, and the declarations of structs, enums, traits and imports.
// Names follow block scopes; `berhenti` and `lanjut` are jumps.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "compiler/bytecode.hpp"
#include "lang/ast.hpp"

namespace tarvo {

// The state of one compilation; consumed by bytecode_compile_program.
struct BytecodeCompiler {
    std::vector<Chunk> chunks;
    std::vector<std::string> natives;
    std::unordered_map<std::string, size_t> native_index;
    std::unordered_map<std::string, size_t> functions;
    size_t current_chunk = 0;
    uint32_t next_register = 0;
};

BytecodeCompiler bytecode_compiler_new();
// The program, or the text of the first construct it refuses.
Result<BytecodeProgram, std::string> bytecode_compile_program(BytecodeCompiler compiler,
                                                              const std::vector<Stmt>& statements);
// The entry chunk of the compiled program (what an inspection view lists).
Result<Chunk, std::string> bytecode_compile_entry_chunk(BytecodeCompiler compiler, const Program& program);

}  // namespace tarvo
