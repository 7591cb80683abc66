// What the evaluator reaches on the handle maps of concurrency objects without
// a builtin call: their methods and the loop over a channel (through
// RuntimeHooks, runtime/hooks.hpp).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/intern.hpp"
#include "lang/ast.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class Interpreter;

// The methods of channel, wait-group, mutex and context handles (a `kamus`
// whose "_tipe" names the kind).  Nothing when the receiver is no handle or
// the name is no method of its kind (the map methods then apply).
std::optional<EvalResult> call_handle_method(Interpreter& interp, const Value& receiver, std::string_view name,
                                             std::span<const Value> args, Span span);

// `untuk x dalam ch`: binds each received message to `var` in a scope of the
// loop and runs the body, until the channel is closed and drained, 5 seconds
// pass without a message, or the body breaks out.  Shared variables are
// refreshed when the loop ends.
EvalResult execute_channel_loop(Interpreter& interp, const Value& channel, Symbol var, const Stmt& body,
                                Span span);

}  // namespace tarvo
