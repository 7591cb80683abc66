// Panics, trait checks and the ownership notation as builtins.
//
// The real work of most of these names is done by the interpreter: call_value
// carries out `pulihkan`, the trait tests and the move lowering itself, and
// the statement executor records the borrows that declarations bind.  The
// handlers here are what a call reaches otherwise (a builtin called from
// another builtin, or taken as a value and called elsewhere); the names exist
// so that programs can call them, pass them around and be held to their
// arity.
#include <string>
#include <vector>

#include "runtime/builtin.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

// A panic is an ordinary runtime error: it unwinds and is caught like one.
EvalResult panik(CallContext& cx, std::span<const Value> args) {
    if (args.empty()) return runtime_err("kepanikan runtime (panic)", cx.span);
    return runtime_err(value_to_display_string(args[0]), cx.span);
}

EvalResult memenuhi_sifat(CallContext& cx, std::span<const Value>) { return Value::boolean(false); }

EvalResult pastikan_sifat(CallContext& cx, std::span<const Value> args) {
    std::vector<Value> pair{args.empty() ? Value() : args[0], Value::boolean(false)};
    return Value::list(std::move(pair));
}

// The moved value itself, shared with the variable it came from.
EvalResult pindah_rust(CallContext& cx, std::span<const Value> args) { return args.size() >= 2 ? args[1] : Value(); }

constexpr BuiltinRow kOwnershipBuiltins[] = {
    {"panik", kAnyArity, panik},
    {"panic", kAnyArity, panik},
    {"pulihkan", 0, placeholder_builtin},
    {"recover", 0, placeholder_builtin},
    {"memenuhi_sifat", 2, memenuhi_sifat},
    {"implements", 2, memenuhi_sifat},
    {"apakah_memenuhi", 2, memenuhi_sifat},
    {"pastikan_sifat", 2, pastikan_sifat},
    {"type_assert", 2, pastikan_sifat},
    {"_pinjam_rust", 3, placeholder_builtin},
    {"_pinjam_field_rust", 4, placeholder_builtin},
    {"_pindah_rust", 2, pindah_rust},
    {"lepas_pinjam", 1, placeholder_builtin},
    {"drop_borrow", 1, placeholder_builtin},
    {"jatuhkan", 1, placeholder_builtin},
    {"drop", 1, placeholder_builtin},
    {"_cek_guard_cocok", 2, placeholder_builtin},
};

}  // namespace

constexpr ModuleDef kOwnershipModule{.name = "ownership", .builtins = kOwnershipBuiltins};

}  // namespace tarvo
