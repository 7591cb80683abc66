// The interpreter's side of language threads: running a thread's body, the
// publish and refresh of shared variables around the synchronisation points,
// the concurrency builtins that `call_value` carries out itself, the methods
// of concurrency handles, the loop over a channel and the select statement.
//
// The objects themselves (channels, threads, wait groups, mutexes, contexts)
// are in stdlib/concurrency/; what is here needs the running interpreter.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lang/ast.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"
#include "stdlib/concurrency/shared_variables.hpp"

namespace tarvo {

class Interpreter;
struct BuiltinFunction;

// --- thread bodies and shared variables (thread_body.cpp) ---------------------

// Runs a thread's body in the interpreter's current scope with a frame of
// deferred calls of its own: the value given to `kembalikan` (nihil without
// one), or the failure that ended the statements, unless a deferred call
// recovered it with `pulihkan` (then nihil).
EvalResult run_function_body(Interpreter& interp, const std::vector<Stmt>& body);

// Makes `interp` the thread interpreter of the calling OS thread, with the
// copies of its captured variables as baseline, for as long as this object
// lives.  Only a thread interpreter publishes.
class ThreadInterpreterScope {
public:
    ThreadInterpreterScope(Interpreter& interp, SharedBaseline baseline);
    ~ThreadInterpreterScope();
    ThreadInterpreterScope(const ThreadInterpreterScope&) = delete;
    ThreadInterpreterScope& operator=(const ThreadInterpreterScope&) = delete;

    struct Record;  // the interpreter and its baseline (thread_body.cpp)

private:
    Record* previous_;
};

// Writes the captured variables that changed since the baseline into the
// shared-variable store (and the baseline).  Does nothing in an interpreter
// that is not a thread interpreter.
void publish_shared_variables(Interpreter& interp);

// Loads the store into the current scope; a thread interpreter also takes the
// stored copies of its captured names as its new baseline.
void refresh_shared_variables(Interpreter& interp);

// --- routing (concurrency_calls.cpp) -------------------------------------------

// The concurrency builtins that call_value carries out itself: the blocking
// ones with the refresh after them, the releasing ones with the publish before
// them (no arity check for either), the select statement and the cancel
// functions of contexts.  Nothing for any other builtin.
std::optional<EvalResult> call_concurrency_builtin(Interpreter& interp, const BuiltinFunction& b,
                                                   std::span<const Value> args, Span span);

// The methods of channel, wait-group, mutex and context handles (a `kamus`
// whose "_tipe" names the kind).  Nothing when the receiver is no handle or
// the name is no method of its kind (the map methods then apply).
std::optional<EvalResult> call_concurrency_method(Interpreter& interp, const Value& receiver,
                                                  std::string_view name, std::span<const Value> args, Span span);

// `untuk x dalam ch`: binds each received message to `var` in a scope of the
// loop and runs the body, until the channel is closed and drained, 5 seconds
// pass without a message, or the body breaks out.  Shared variables are
// refreshed when the loop ends.
EvalResult execute_channel_loop(Interpreter& interp, const Value& channel, Symbol var, const Stmt& body,
                                Span span);

// --- select (select.cpp) ----------------------------------------------------------

// `pilih_saluran`: the cases are the maps the parser built, in source order.
EvalResult execute_select(Interpreter& interp, std::span<const Value> cases, Span span);

}  // namespace tarvo
