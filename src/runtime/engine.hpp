// The engine that runs language code on behalf of builtins.
//
// A builtin that takes a callback never runs it on the interpreter that called
// the builtin: the callback runs "detached", a user function on an engine state
// made for that one call.  The tree-walker is the engine today; a bytecode VM
// implements the same interface to run callbacks of its own programs.
#pragma once

#include <span>

#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class Runtime;  // runtime/runtime.hpp

class Engine {
public:
    virtual ~Engine() = default;
    // Calls `callee` with copies of `args` (positional only) on behalf of a
    // call in `runtime`, and gives its result or its error unchanged.
    // - fungsi: runs on state made for this call (a fresh interpreter of
    //   `runtime`); the
    //   function sees its captured scopes (shared, not copied), while state
    //   such as deferred calls and the pending panic starts empty and ends
    //   with the call.
    // - fungsi_bawaan: its handler runs directly, detached, without the arity
    //   check of an ordinary call.  Only a call with fewer arguments than a
    //   fixed arity is refused, since the handler would read arguments that
    //   are not there.
    // - anything else: "Argumen kedua harus berupa fungsi yang dapat
    //   dipanggil, ditemukan '{}'" at `span`, whatever position the callee had.
    virtual EvalResult call_detached(Runtime& runtime, const Value& callee, std::span<const Value> args,
                                     Span span) = 0;
};

// The tree-walking interpreter as an engine.
Engine& tree_walker_engine();

}  // namespace tarvo
