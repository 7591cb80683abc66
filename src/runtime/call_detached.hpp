// Calling a function value from inside a builtin handler.
//
// A handler sees only its arguments and the call's span, never the
// interpreter that called it.  Builtins that take a callback (mapping,
// folding, context managers, actors, schedulers ...) call it through
// `call_value_detached`: a user function runs on an interpreter made for that
// one call, and a builtin's handler is called directly.
#pragma once

#include <span>

#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// Calls `callee` with copies of `args` (positional only) and gives its result
// or its error unchanged.
// - fungsi: runs through call_value on a fresh interpreter; the function sees
//   its captured scopes (shared, not copied), while interpreter state such as
//   deferred calls and the pending panic starts empty and ends with the call.
// - fungsi_bawaan: its handler runs directly, without call_value's arity check
//   or name-based routing.  Only a call with fewer arguments than a fixed
//   arity is refused, since the handler would read arguments that are not
//   there.
// - anything else: "Argumen kedua harus berupa fungsi yang dapat dipanggil,
//   ditemukan '{}'" at `span`, whatever position the callee had.
EvalResult call_value_detached(const Value& callee, std::span<const Value> args, Span span);

}  // namespace tarvo
