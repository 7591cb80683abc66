// Builtin functions: the record behind a `fungsi_bawaan` value, the handler
// signature, and the table of a runtime's builtins.
//
// Creating an interpreter must be cheap, so the ~1,900 builtins are not
// registered per interpreter.  A runtime (runtime/runtime.hpp) builds its
// BuiltinTable once from the rows of its modules; a new interpreter's global
// scope starts from that table: a global lookup that misses the scope's own
// bindings falls back to the runtime's table, and such a binding is a constant
// (`is_const`).
//
// Records are immortal and immutable, so the table's values can be read by
// every thread: a fungsi_bawaan Value carries no reference count (see
// runtime/value.hpp).  The table holds only values that need no count
// (builtins, numbers, booleans); per-interpreter values such as `std` are made
// by each interpreter.
//
// Calls.  A handler is a plain function (CallContext&, args) -> EvalResult;
// the context carries the call's span and calls callbacks detached.  The few
// builtins whose work is done in the calling interpreter (recover, deferred
// calls, select, trait checks, C headers and C calls, mapping and filtering
// of lists, context managers, shared-variable sync) reach it through
// `cx.caller()`; called detached they have no caller and do what their
// detached form does.  Such a builtin may take any number of arguments from a
// program's call while it keeps its registered arity (`checks_own_arity`): it
// then checks the count itself where its work needs that.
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

class Engine;       // runtime/engine.hpp
class Interpreter;  // runtime/interpreter.hpp
class Runtime;      // runtime/runtime.hpp
struct BuiltinFunction;

// What a handler gets besides its arguments: the span of the call, the record
// of the builtin being called, the runtime it runs in and the engine that
// called it.  `call_detached` is the one way for a handler to call a function
// value (a callback).
class CallContext {
public:
    // A context for a handler called from C++ rather than from a program
    // (tests, a handler calling another): no calling interpreter; the process
    // runtime.
    explicit CallContext(Span span, const BuiltinFunction* callee = nullptr) noexcept : span(span), callee_(callee) {}
    CallContext(Span span, const BuiltinFunction* callee, Interpreter* caller) noexcept
        : span(span), callee_(callee), caller_(caller) {}
    // A detached call on behalf of a call in `runtime`.
    CallContext(Span span, const BuiltinFunction* callee, Runtime& runtime) noexcept
        : span(span), callee_(callee), runtime_(&runtime) {}

    Span span;

    // The builtin being called; null when a handler is called from C++.
    const BuiltinFunction* callee() const noexcept { return callee_; }
    // The interpreter whose program made this call, for the builtins whose
    // work is done in it (deferred calls, recovery, trait checks ...).  Null
    // when the handler runs detached: called by another builtin through
    // call_detached, or from C++.
    Interpreter* caller() const noexcept { return caller_; }
    // The calling interpreter's runtime, the one a detached call was made
    // for, or the process runtime.
    Runtime& runtime() const noexcept;
    Engine& engine() const noexcept;

    // For a builtin that checks its own arity: the refusal that an ordinary
    // call of a program makes of another number of arguments than the fixed
    // arity.  Nothing to refuse in a detached call, which has no such check.
    Result<Unit, ControlFlow> check_arity(size_t given) const;

    // Calls `callee` with copies of `args` as a callback of this builtin: a
    // user function on a fresh interpreter of the engine, a builtin's handler
    // directly (see runtime/engine.hpp).
    EvalResult call_detached(const Value& callee, std::span<const Value> args) const;

private:
    const BuiltinFunction* callee_ = nullptr;
    Interpreter* caller_ = nullptr;
    Runtime* runtime_ = nullptr;
};

using BuiltinHandler = EvalResult (*)(CallContext& cx, std::span<const Value> args);

struct BuiltinFunction {
    std::optional<uint32_t> arity;  // absent: any number of arguments
    std::string name;               // as registered; "<fungsi bawaan NAME>"
    BuiltinHandler handler;
    Symbol symbol;                  // intern(name)
    // A program's call passes any number of arguments and the handler checks
    // them (see the file comment); a detached call is still bounded by `arity`.
    bool checks_own_arity;
};

// The failure of an ordinary call that gives `b` another number of arguments
// than its fixed arity.
ErrValue<ControlFlow> builtin_arity_error(const BuiltinFunction& b, size_t given, Span span);

// A fungsi_bawaan value made after start-up (for example the functions that a C
// header declares).  Records are interned by what makes them, so making the
// same builtin again reuses its record.  Safe from any thread.
Value make_builtin_value(std::string_view name, std::optional<uint32_t> arity, BuiltinHandler handler,
                         bool checks_own_arity = false);

// One row of a module's builtin table (runtime/module_def.hpp).
inline constexpr int kAnyArity = -1;
struct BuiltinRow {
    std::string_view name;
    int arity;  // kAnyArity or an exact count
    BuiltinHandler handler;
    bool checks_own_arity = false;  // see BuiltinFunction
};

struct BuiltinEntry {
    Symbol symbol;
    Value value;
    bool is_const;
};

// The builtins of a runtime by name, in the order the modules bound them.
class BuiltinTable {
public:
    // Binds `sym`, which the table must not bind yet (the runtime refuses a
    // name bound twice before it gets here).  The value must be of a kind
    // without a reference count (nihil, boolean, angka, fungsi_bawaan): the
    // table is shared by every thread.
    void add(Symbol sym, Value value, bool is_const);

    const BuiltinEntry* find(Symbol sym) const noexcept {
        if (sym >= index_.size() || index_[sym] == 0) return nullptr;
        return &entries_[index_[sym] - 1];
    }
    const Value* lookup(Symbol sym) const noexcept {
        const BuiltinEntry* e = find(sym);
        return e ? &e->value : nullptr;
    }
    const Value* lookup(std::string_view name) const;
    std::span<const BuiltinEntry> entries() const noexcept { return entries_; }
    size_t size() const noexcept { return entries_.size(); }

private:
    std::vector<BuiltinEntry> entries_;
    std::vector<uint32_t> index_;  // symbol -> position + 1, 0 when unbound
};

// The records of a table of rows, in row order.  They are made once per
// process for each table and shared by every runtime built from it.
std::span<const BuiltinFunction* const> builtin_row_records(std::span<const BuiltinRow> rows);

}  // namespace tarvo
