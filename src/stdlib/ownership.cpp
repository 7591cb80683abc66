// Panics, trait checks and the ownership notation as builtins.
//
// The work of `pulihkan`, the trait tests and the move lowering is done in the
// calling interpreter (its pending panic, its traits and scope, its ownership
// checker), and a program's call of these takes any number of arguments; the
// statement executor records the borrows that declarations bind.  Called
// detached (from another builtin), they give what they give without an
// interpreter; the names exist so that programs can call them, pass them
// around and be held to their arity.
#include <string>
#include <vector>

#include "runtime/builtin.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/traits.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

// A panic is an ordinary runtime error: it unwinds and is caught like one.
EvalResult panik(CallContext& cx, std::span<const Value> args) {
    if (args.empty()) return runtime_err("kepanikan runtime (panic)", cx.span);
    return runtime_err(value_to_display_string(args[0]), cx.span);
}

// The pending panic message, taken: nihil when nothing panicked.
EvalResult pulihkan(CallContext& cx, std::span<const Value>) {
    Interpreter* caller = cx.caller();
    if (!caller || !caller->panic_message) return Value();
    Value message = Value::text(std::move(*caller->panic_message));
    caller->panic_message.reset();
    return message;
}

// Whether the value (first argument) implements the trait (second), as the
// calling interpreter knows its traits; a detached call knows none.
bool implements(const CallContext& cx, std::span<const Value> args) {
    return cx.caller() && args.size() >= 2 && check_implements_trait(*cx.caller(), args[0], args[1]);
}

EvalResult memenuhi_sifat(CallContext& cx, std::span<const Value> args) {
    return Value::boolean(implements(cx, args));
}

Value value_and_verdict(Value value, bool holds) {
    std::vector<Value> pair{std::move(value), Value::boolean(holds)};
    return Value::list(std::move(pair));
}

// [the value, benar] when it implements the trait, else [nihil, salah]; a
// detached call gives [the value, salah].
EvalResult pastikan_sifat(CallContext& cx, std::span<const Value> args) {
    if (!cx.caller()) return value_and_verdict(args.empty() ? Value() : args[0], false);
    const bool holds = implements(cx, args);
    return value_and_verdict(holds ? args[0] : Value(), holds);
}

// The moved value itself, shared with the variable it came from; the variable
// named by the first argument no longer owns it.
EvalResult pindah_rust(CallContext& cx, std::span<const Value> args) {
    if (Interpreter* caller = cx.caller(); caller && !args.empty() && args[0].is_text())
        caller->borrow_checker.record_move(intern(args[0].as_text()));
    return args.size() >= 2 ? args[1] : Value();
}

constexpr BuiltinRow kOwnershipBuiltins[] = {
    {"panik", kAnyArity, panik},
    {"panic", kAnyArity, panik},
    {"pulihkan", 0, pulihkan, true},
    {"recover", 0, pulihkan, true},
    {"memenuhi_sifat", 2, memenuhi_sifat, true},
    {"implements", 2, memenuhi_sifat, true},
    {"apakah_memenuhi", 2, memenuhi_sifat, true},
    {"pastikan_sifat", 2, pastikan_sifat, true},
    {"type_assert", 2, pastikan_sifat, true},
    {"_pinjam_rust", 3, placeholder_builtin},
    {"_pinjam_field_rust", 4, placeholder_builtin},
    {"_pindah_rust", 2, pindah_rust, true},
    {"lepas_pinjam", 1, placeholder_builtin},
    {"drop_borrow", 1, placeholder_builtin},
    {"jatuhkan", 1, placeholder_builtin},
    {"drop", 1, placeholder_builtin},
    {"_cek_guard_cocok", 2, placeholder_builtin},
};

}  // namespace

constexpr ModuleDef kOwnershipModule{.name = "ownership", .builtins = kOwnershipBuiltins};

}  // namespace tarvo
