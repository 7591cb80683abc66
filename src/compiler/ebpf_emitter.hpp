// The eBPF target: C source for "clang -target bpf" with one hash map counting
// events and, for every top-level function declaration, a kprobe handler named
// after it that increments the counter.  Only the declarations' names are read.
#pragma once

#include <string>

#include "base/result.hpp"
#include "runtime/control_flow.hpp"

namespace tarvo {

struct Program;

struct EbpfEmitter {
    std::string output;
};

// Refills the emitter's text and returns a copy.  Names go in as written (the
// lexer admits only letters, digits and underscores); no input fails.
Result<std::string, ControlFlow> ebpf_emit_c_program(EbpfEmitter& emitter, const Program& program);

}  // namespace tarvo
