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

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/intern.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

struct Attribute;   // lang/ast.hpp
struct Stmt;        // lang/ast.hpp
class Interpreter;  // runtime/interpreter.hpp
class Runtime;      // runtime/runtime.hpp

struct RuntimeHooks {
    // --- concurrency handles (stdlib/concurrency/) ---
    // A method called on a concurrency handle map (`ch.kirim(x)`); nothing when the receiver or name is none of them.
    std::optional<EvalResult> (*handle_method)(Interpreter& interp, const Value& receiver, std::string_view name,
                                               std::span<const Value> args, Span span) = nullptr;
    // `untuk x dalam ch` over a channel handle: binds each received message to `var` and runs `body`.
    EvalResult (*channel_loop)(Interpreter& interp, const Value& channel, Symbol var, const Stmt& body,
                               Span span) = nullptr;

    // --- C interop (sys/, stdlib/c_union_call.hpp) ---
    // C layouts, raw memory and volatile cells belong to a runtime: the
    // evaluator passes the interpreter's.
    // A field of a C union instance read from its bytes; nothing when no known union has it.
    std::optional<EvalResult> (*c_union_member_read)(Runtime& runtime, const ValueMap& map, std::string_view field,
                                                     Span span) = nullptr;
    // A store into such a field; false (nothing written) wherever the read gives nothing.
    bool (*c_union_member_write)(Runtime& runtime, ValueMap& map, std::string_view field,
                                 const Value& value) = nullptr;
    // The number a struct field with a registered C type holds once `x` is assigned; nothing: `x` itself.
    std::optional<double> (*c_struct_field_number)(Runtime& runtime, std::string_view struct_name,
                                                   std::string_view field, double x) = nullptr;
    // Registers the C layout of a `struktur` declaration.
    void (*register_struct_layout)(Runtime& runtime, const std::string& name, const std::vector<std::string>& fields,
                                   const std::vector<Attribute>& attributes) = nullptr;
    // The volatile read expression; always set once installed (the syntax has no meaning without it).
    double (*volatile_read)(Runtime& runtime, uint64_t address) = nullptr;
    // The volatile write statement; always set, like the read.
    EvalResult (*volatile_write)(Runtime& runtime, uint64_t address, const Value& value, Span span) = nullptr;
    // A call of a `kamus`: the new C union instance, or nothing when the callee is no union definition.
    std::optional<EvalResult> (*call_c_union_definition)(Interpreter& interp, const Value& callee,
                                                         std::span<const Value> args, Span span) = nullptr;
};

// The process's hooks (written once at start-up, then only read).
RuntimeHooks& runtime_hooks();

}  // namespace tarvo
