// The interpreter's side of language threads: running a thread's body.
//
// The objects themselves (channels, threads, wait groups, mutexes, contexts)
// and the shared variables that language threads keep in step are in
// stdlib/concurrency/.
#pragma once

#include <vector>

#include "lang/ast.hpp"
#include "runtime/control_flow.hpp"

namespace tarvo {

class Interpreter;

// Runs a thread's body in the interpreter's current scope with a frame of
// deferred calls of its own: the value given to `kembalikan` (nihil without
// one), or the failure that ended the statements, unless a deferred call
// recovered it with `pulihkan` (then nihil).
EvalResult run_function_body(Interpreter& interp, const std::vector<Stmt>& body);

}  // namespace tarvo
