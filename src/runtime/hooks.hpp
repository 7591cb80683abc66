// Services that the evaluator needs from the layers above it (the standard
// library, C interop), reached through function pointers so that the runtime
// includes nothing from those layers.
//
// The standard library fills them once at start-up (register_stdlib, which
// every entry point calls before any program runs): a program may reach a
// hook (construct a struct with C-typed fields, say) before it has looked up
// any builtin.  A pointer left null means that the layer above offers nothing
// there, and the evaluator goes on as if the value in question had no such
// meaning.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/intern.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class Interpreter;
struct Stmt;

struct RuntimeHooks {
    // A method called on a concurrency handle map (`ch.kirim(x)`); nothing when the receiver or name is none of them.
    std::optional<EvalResult> (*handle_method)(Interpreter& interp, const Value& receiver, std::string_view name,
                                               std::span<const Value> args, Span span) = nullptr;
    // `untuk x dalam ch` over a channel handle: binds each received message to `var` and runs `body`.
    EvalResult (*channel_loop)(Interpreter& interp, const Value& channel, Symbol var, const Stmt& body,
                               Span span) = nullptr;
    // A call of a map that defines a C union (makes an instance); nothing for any other map.
    std::optional<EvalResult> (*call_map)(Interpreter& interp, const Value& callee, std::span<const Value> args,
                                          Span span) = nullptr;
    // The number that a struct field with a C type holds for `x`; nothing for a field without one.
    std::optional<double> (*c_field_number)(std::string_view struct_name, std::string_view field, double x) = nullptr;
};

// The process's hooks (written once at start-up, then only read).
RuntimeHooks& runtime_hooks();

}  // namespace tarvo
