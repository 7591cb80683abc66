// Calls: `call_value` for every kind of callee, the frame of a user function
// (its scope, parameters, deferred calls and recovery), struct construction,
// keyword arguments and the bound on call depth.
#include <pthread.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "runtime/builtin.hpp"
#include "runtime/hooks.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/interpreter_internal.hpp"

namespace tarvo {

// --- call depth -------------------------------------------------------------------

namespace {

// Below this much free stack a call is refused even under kMaxCallDepth (for
// threads with smaller stacks than the driver's).  What runs between two
// calls still needs room: expressions nested up to the parser's limit, and
// builtins that walk deeply nested values.  A quarter of a small stack is
// reserved instead.  (One level of a language call takes about 1.5 to 4 KiB.)
constexpr uintptr_t kStackReserve = 2 * 1024 * 1024;
constexpr uintptr_t kMinStackReserve = 256 * 1024;

}  // namespace

uintptr_t CallDepthGuard::find_stack_floor() {
    if (t_stack_floor != UINTPTR_MAX) return t_stack_floor;
    pthread_attr_t attr;
    void* base = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &base, &size);
        pthread_attr_destroy(&attr);
    }
    uintptr_t low = reinterpret_cast<uintptr_t>(base);
    uintptr_t reserve = std::max(kMinStackReserve, std::min<uintptr_t>(kStackReserve, size / 4));
    t_stack_floor = base && size > reserve ? low + reserve : 1;
    return t_stack_floor;
}

ErrValue<ControlFlow> CallDepthGuard::refusal(Span span) {
    return runtime_err(CancellableRun::requested() ? kRunCancelledMessage : kRecursionTooDeepMessage, span);
}

// --- keyword arguments ------------------------------------------------------------

namespace {

bool is_marker(const Value& v) {
    if (!v.is_map()) return false;
    ValueMap& m = v.as_map();
    if (m.empty()) return false;
    static constexpr std::string_view kMarkerKey = "_tarvo_kwarg";
    // Every map argument of every call is asked: the key is hashed once.
    static const size_t marker_hash = TextHash{}(kMarkerKey);
    auto it = m.find(kMarkerKey, marker_hash);
    return it != m.end() && it.value().is_bool() && it.value().as_bool();
}

void put_keyword(std::vector<std::pair<std::string, Value>>& keywords, std::string_view name, const Value& v) {
    for (auto& [k, existing] : keywords) {
        if (k == name) {
            existing = v;
            return;
        }
    }
    keywords.emplace_back(std::string(name), v);
}

}  // namespace

bool has_keyword_marker(std::span<const Value> args) {
    for (const Value& v : args)
        if (v.is_map() && is_marker(v)) return true;
    return false;
}

SplitArguments bind_keyword_arguments(std::span<const Value> args) {
    SplitArguments out;
    out.positional.reserve(args.size());
    for (const Value& arg : args) {
        if (!is_marker(arg)) {
            out.positional.push_back(arg);
            continue;
        }
        ValueMap& m = arg.as_map();
        auto key = m.find(std::string_view("kunci"));
        auto value = m.find(std::string_view("nilai"));
        if (key != m.end() && key.value().is_text() && value != m.end()) {
            put_keyword(out.keywords, key.value().as_text(), value.value());
            continue;
        }
        bool contributed = false;
        // Copied first: the entries are read while `keywords` grows.
        std::vector<std::pair<std::string, Value>> entries(m.begin(), m.end());
        for (const auto& [name, v] : entries) {
            if (name == "_tarvo_kwarg") continue;
            put_keyword(out.keywords, name, v);
            contributed = true;
        }
        if (!contributed) out.positional.push_back(arg);
    }
    return out;
}

// --- function frames ----------------------------------------------------------------

namespace {

using Keywords = std::vector<std::pair<std::string, Value>>;

Symbol strip_rest_marker(const std::string& name) {
    size_t i = 0;
    while (i < name.size() && name[i] == '*') ++i;
    return intern(std::string_view(name).substr(i));
}

// The bindings of a long parameter list, gathered before they reach the
// scope: the scope finds a name by scanning its bindings, so defining the names
// one by one there would take time quadratic in their number.  The result is
// the one that defining each in turn gives: a name keeps the place where it
// first came and the value it was given last.
class GatheredBindings {
public:
    void reserve(size_t n) {
        ordered_.reserve(n);
        place_.reserve(n);
    }
    void define(Symbol sym, Value value, bool) {
        auto [it, added] = place_.try_emplace(sym, ordered_.size());
        if (added) ordered_.emplace_back(sym, std::move(value));
        else ordered_[it->second].second = std::move(value);
    }
    // The names the scope binds already (a method's receiver) are given their
    // new values while the scope still holds only those, then the rest are added.
    void define_in(Environment& scope) {
        std::vector<bool> bound(ordered_.size());
        for (size_t i = 0; i < ordered_.size(); ++i) {
            bound[i] = scope.own_value(ordered_[i].first) != nullptr;
            if (bound[i]) scope.define(ordered_[i].first, std::move(ordered_[i].second), false);
        }
        for (size_t i = 0; i < ordered_.size(); ++i)
            if (!bound[i]) scope.define_new(ordered_[i].first, std::move(ordered_[i].second), false);
    }

private:
    std::vector<std::pair<Symbol, Value>> ordered_;
    std::unordered_map<Symbol, size_t> place_;
};

// Below this many names a scope's scan per name costs less than a table.
constexpr size_t kScannedBindings = 64;

// Each parameter bound by position to its argument, nihil when it has none.
template <typename Scope>
[[gnu::always_inline]] inline void bind_by_position(Scope& scope, std::span<const Symbol> symbols,
                                                    std::span<const Value> positional) {
    for (size_t i = 0; i < symbols.size(); ++i)
        scope.define(symbols[i], i < positional.size() ? positional[i] : Value(), false);
}
[[gnu::always_inline]] inline void bind_by_position(Environment& scope, std::span<const Symbol> symbols,
                                                    std::span<const Value> positional) {
    for (size_t i = 0; i < symbols.size(); ++i)
        scope.define_parameter(symbols[i], i < positional.size() ? Value(positional[i]) : Value());
}

// Binds parameters through `scope` (an Environment or GatheredBindings):
// positional arguments by position (missing ones nihil), the rest parameter
// (at `rest`, or params.size() for none) as a list, then every keyword
// argument by name.
template <typename Scope>
Result<Unit, ControlFlow> bind_in_order(Scope& scope, std::span<const std::string> params,
                                        std::span<const Symbol> symbols, size_t rest,
                                        std::span<const Value> positional, const Keywords& keywords,
                                        std::string_view function_name, Span span) {
    if (rest == params.size()) {
        if (positional.size() > params.size()) {
            return runtime_err(fmt::format("Fungsi '{}' mengharapkan paling banyak {} argumen, tetapi menerima {}",
                                           function_name, params.size(), positional.size()),
                               span);
        }
        scope.reserve(params.size() + keywords.size());
        bind_by_position(scope, symbols.first(params.size()), positional);
    } else {
        for (size_t i = 0; i < rest; ++i)
            scope.define(symbols[i], i < positional.size() ? positional[i] : Value(), false);
        std::vector<Value> rest_values;
        if (positional.size() > rest) rest_values.assign(positional.begin() + static_cast<std::ptrdiff_t>(rest),
                                                         positional.end());
        scope.define(strip_rest_marker(params[rest]), Value::list(std::move(rest_values)), false);
        for (size_t i = rest + 1; i < params.size(); ++i) scope.define(strip_rest_marker(params[i]), Value(), false);
    }
    for (const auto& [name, value] : keywords) scope.define(intern(name), value, false);
    return Unit{};
}

// A long list, kept out of the frame of the common call.
[[gnu::noinline, gnu::cold]] Result<Unit, ControlFlow> bind_long_parameter_list(
    Environment& scope, std::span<const std::string> params, std::span<const Symbol> symbols, size_t rest,
    std::span<const Value> positional, const Keywords& keywords, std::string_view function_name, Span span) {
    GatheredBindings gathered;
    TRY(bind_in_order(gathered, params, symbols, rest, positional, keywords, function_name, span));
    gathered.define_in(scope);
    return Unit{};
}

Result<Unit, ControlFlow> bind_parameters(Environment& scope, std::span<const std::string> params,
                                          std::span<const Symbol> symbols, size_t rest,
                                          std::span<const Value> positional, const Keywords& keywords,
                                          std::string_view function_name, Span span) {
    if (params.size() + keywords.size() <= kScannedBindings) [[likely]]
        return bind_in_order(scope, params, symbols, rest, positional, keywords, function_name, span);
    return bind_long_parameter_list(scope, params, symbols, rest, positional, keywords, function_name, span);
}

// Makes a call's scope current for the run of its body, and on every path
// puts the caller's scope back, ends the ownership states of the names the
// call's scope binds, and frees the scope from the functions declared in the
// body that captured it (a cycle that counting never frees), unless
// something else still holds it; then drops the reference that `scope` held
// on the call's scope.  The scopes trade places with `scope` by swapping,
// which makes and drops no reference: `scope` holds the caller's while the
// body runs, and the call's again after.
class FrameScope {
public:
    [[gnu::always_inline]] FrameScope(Interpreter& interp, EnvRef& scope) noexcept
        : interp_(interp), frame_(*scope), held_(scope) {
        interp.environment.swap(held_);
    }
    [[gnu::always_inline]] ~FrameScope() {
        // Every change of scope inside the body has been undone by now, so
        // the current scope is the call's: the one reference left unless
        // something kept it.
        interp_.environment.swap(held_);
        if (interp_.borrow_checker.tracks_variables()) [[unlikely]]
            interp_.borrow_checker.forget_names_of(frame_);
        if (held_.use_count() > 1) held_->break_self_cycles(1);
        Environment::release(held_);
    }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    Interpreter& interp_;
    Environment& frame_;
    EnvRef& held_;
};

// The value of a `kembalikan` statement.
[[gnu::always_inline]] inline EvalResult returned_value(Interpreter& interp, const Stmt& stmt) {
    const auto& ret = *std::get_if<ReturnStmt>(&stmt.data);
    if (!ret.value) return Value();
    return evaluate_expression_inline(interp, *ret.value);
}

// The end of a body by the failure of one of its statements: a `kembalikan`
// inside the statement gives the body's value.
[[gnu::always_inline]] inline EvalResult body_ended_by(EvalResult&& r) {
    if (r.error().is_kembalikan()) return r.error().take_returned_value();
    return std::move(r);
}

// The statements of a body: the value of the `kembalikan` that ends them
// (nihil when none does), or the failure that stopped them.
[[gnu::always_inline]] inline EvalResult run_body_statements(Interpreter& interp, const std::vector<Stmt>& body) {
    for (const Stmt& stmt : body) {
        // A `kembalikan` of the body itself gives its value directly instead
        // of travelling as a control flow.
        if (stmt.kind == StmtKind::Return) return returned_value(interp, stmt);
        // So does one that is the whole branch of an if statement of the body
        // whose condition compares two numbers (`jika n < 2 { kembalikan n }`);
        // when such a condition does not hold and there is no other branch,
        // the statement has nothing more to do.
        if (stmt.kind == StmtKind::If) {
            const IfStmt& s = *std::get_if<IfStmt>(&stmt.data);
            if (std::optional<bool> holds = quick_condition(interp, *s.condition)) {
                if (*holds) {
                    if (const Stmt* ret = lone_plain_return(*s.then_branch)) return returned_value(interp, *ret);
                } else if (s.elif_branches.empty() && !s.else_branch) {
                    continue;
                }
            }
        }
        EvalResult r = execute_statement_inline(interp, stmt);
        if (!r.is_ok()) return body_ended_by(std::move(r));
    }
    return Value();
}

// The calls a body deferred, newest first, once the body has ended with
// `outcome`, after its frame has ended (`outer_frame` is what
// push_defer_frame gave); a deferred call may recover a failure
// (`pulihkan`), and the first value a deferred call gives becomes the result
// of a body that gave none.
[[gnu::noinline]] EvalResult run_deferred_calls(Interpreter& interp, EvalResult outcome, size_t outer_frame,
                                                Span span) {
    std::vector<Value> entries = interp.take_deferred();
    interp.pop_defer_frame(outer_frame);
    Value result;
    std::optional<ControlFlow> pending;
    std::optional<std::string> saved_panic;
    if (outcome.is_ok()) {
        result = outcome.release_value();
    } else {
        pending = outcome.release_error();
        saved_panic = std::move(interp.panic_message);
        interp.panic_message = control_flow_message(*pending);
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        EvalResult r = call_value(interp, *it, {}, span);
        if (r.is_ok() && !r.value().is_nihil() && result.is_nihil()) result = r.release_value();
    }
    if (!pending) return result;
    bool recovered = !interp.panic_message;
    interp.panic_message = std::move(saved_panic);
    if (recovered) return result;
    return Err(std::move(*pending));
}

// Runs a function or method body in `scope` with a frame of deferred calls of
// its own; catches `kembalikan`; lets the deferred calls recover a failure.
// Inline on the direct roads of a call (by name, and call_value's), the
// most frequent ones; run_frame serves the others.
[[gnu::always_inline]] inline EvalResult run_frame_inline(Interpreter& interp, const std::vector<Stmt>& body,
                                                          EnvRef& scope, Span span) {
    FrameScope frame(interp, scope);
    size_t outer_frame = interp.push_defer_frame();
    EvalResult outcome = run_body_statements(interp, body);
    if (!outcome.is_ok() && outcome.error().is_kembalikan()) outcome = outcome.error().take_returned_value();
    if (interp.deferred.size() == interp.defer_start) [[likely]] {
        // Nothing deferred: the common case.
        interp.pop_defer_frame(outer_frame);
    } else {
        outcome = run_deferred_calls(interp, std::move(outcome), outer_frame, span);
    }
    // One returned object on every road, so that the outcome is built in
    // the caller's result instead of being moved there.
    return outcome;
}

EvalResult run_frame(Interpreter& interp, const std::vector<Stmt>& body, EnvRef scope, Span span) {
    return run_frame_inline(interp, body, scope, span);
}

// The direct road of a call (UserFunction::direct_call) given at most one
// argument per parameter, all by position: each argument is bound to its
// fresh name, then the body runs.
[[gnu::always_inline]] inline EvalResult call_directly(Interpreter& interp, const UserFunction& fn,
                                                       std::span<const Value> args, Span span) {
    CallDepthGuard depth;
    if (!depth.entered()) [[unlikely]]
        return CallDepthGuard::refusal(span);
    EnvRef scope = Environment::create_child(fn.closure);
    const Symbol* symbols = fn.param_syms.data();
    for (size_t i = 0; i < fn.params.size(); ++i)
        scope->define_new(symbols[i], i < args.size() ? Value(args[i]) : Value(), false);
    return run_frame_inline(interp, *fn.body, scope, span);
}

EvalResult call_function(Interpreter& interp, const UserFunction& fn, std::span<const Value> positional,
                         const Keywords& keywords, Span span) {
    if (fn.direct_call && keywords.empty() && positional.size() <= fn.params.size())
        return call_directly(interp, fn, positional, span);
    CallDepthGuard depth;
    if (!depth.entered()) [[unlikely]]
        return CallDepthGuard::refusal(span);
    EnvRef scope = Environment::create_child(fn.closure);
    TRY(bind_parameters(*scope, fn.params, fn.param_syms, fn.rest_param, positional, keywords,
                        fn.name ? std::string_view(*fn.name) : std::string_view("anonim"), span));
    if (!fn.body) return Value();
    return run_frame(interp, *fn.body, std::move(scope), span);
}

// A call whose arguments turned out to hold a keyword-argument marker: the
// arguments before it are the first `given` bindings of `scope` (bound in
// order to distinct names), `marker` is the one just evaluated, and the rest
// are evaluated now; then the general road binds them.
[[gnu::noinline]] EvalResult call_with_marker_argument(Interpreter& interp, const Value& callee,
                                                       const std::vector<Expr>& arguments, Environment& scope,
                                                       size_t given, Value marker, Span span) {
    std::vector<Value> args;
    args.reserve(arguments.size());
    for (auto& [sym, value] : scope.own_program_bindings()) {
        if (args.size() == given) break;
        args.push_back(std::move(value));
    }
    args.push_back(std::move(marker));
    for (size_t i = given + 1; i < arguments.size(); ++i) args.push_back(TRY(evaluate_expression(interp, arguments[i])));
    return call_value(interp, callee, args, span);
}

}  // namespace

EvalResult call_function_with_arguments(Interpreter& interp, const Value& callee, const std::vector<Expr>& arguments,
                                        Span span) {
    const UserFunction& fn = callee.as_function();
    const size_t n = arguments.size();
    const size_t param_count = fn.params.size();
    // Repeated or rest parameters, too many arguments or an enum constructor
    // (an empty body) take the general road.
    if (!fn.direct_call || n > param_count) [[unlikely]] {
        ArgBuffer args;
        args.reserve(n);
        for (const Expr& arg : arguments) args.push_back(TRY(evaluate_expression(interp, arg)));
        return call_value(interp, callee, args.span(), span);
    }

    // Each argument goes straight into the call's scope, which nothing sees
    // before the body runs.
    EnvRef scope = Environment::create_child(fn.closure);
    Environment& frame = *scope;
    const Symbol* symbols = fn.param_syms.data();
    for (size_t i = 0; i < n; ++i) {
        Value v = TRY(evaluate_expression_inline(interp, arguments[i]));
        if (v.is_map() && is_marker(v)) [[unlikely]]
            return call_with_marker_argument(interp, callee, arguments, frame, i, std::move(v), span);
        frame.define_new(symbols[i], std::move(v), false);
    }
    for (size_t i = n; i < param_count; ++i) frame.define_new(symbols[i], Value(), false);

    CallDepthGuard depth;
    if (!depth.entered()) [[unlikely]]
        return CallDepthGuard::refusal(span);
    return run_frame_inline(interp, *fn.body, scope, span);
}

namespace {

// The names of an enum constructor, interned.  A constructor runs once per
// value it makes, so each thread keeps the names of the constructors it ran
// last, checked by the function's name, instead of asking the interner.
struct EnumConstructorNames {
    const UserFunction* fn = nullptr;
    std::string name;
    Symbol enum_name = kNoSymbol;
    Symbol variant_name = kNoSymbol;
};
thread_local std::array<EnumConstructorNames, 16> t_enum_constructors;

// A function named "Enum::Varian" with an empty body is an enum constructor.
const EnumConstructorNames* enum_constructor_parts(const UserFunction& fn) {
    if ((fn.body && !fn.body->empty()) || !fn.name) return nullptr;
    const std::string& name = *fn.name;
    EnumConstructorNames& known =
        t_enum_constructors[(reinterpret_cast<uintptr_t>(&fn) >> 4) % t_enum_constructors.size()];
    if (known.fn == &fn && known.name == name) return &known;
    const size_t sep = name.find("::");
    if (sep == std::string::npos || name.find("::", sep + 2) != std::string::npos) return nullptr;
    known = {&fn, name, intern(std::string_view(name).substr(0, sep)), intern(std::string_view(name).substr(sep + 2))};
    return &known;
}

// --- struct construction ----------------------------------------------------------

// The definitions whose fields are being filled with default instances on
// this thread.  A field named like one of them stays nihil, which ends the
// construction of struct types that name each other in their fields.
thread_local std::vector<const StructDefinition*> t_defaults_in_progress;

class DefaultsInProgress {
public:
    explicit DefaultsInProgress(const StructDefinition* def) { t_defaults_in_progress.push_back(def); }
    ~DefaultsInProgress() { t_defaults_in_progress.pop_back(); }
    DefaultsInProgress(const DefaultsInProgress&) = delete;
    DefaultsInProgress& operator=(const DefaultsInProgress&) = delete;
};

bool defaults_in_progress(const StructDefinition* def) {
    for (const StructDefinition* d : t_defaults_in_progress)
        if (d == def) return true;
    return false;
}

EvalResult construct_struct(Interpreter& interp, const Value& definition, std::span<const Value> args,
                            std::span<const Value> positional, const Keywords& keywords, Span span) {
    CallDepthGuard depth;
    if (!depth.entered()) [[unlikely]]
        return CallDepthGuard::refusal(span);
    const StructDefinition& def = definition.as_struct_definition();
    // A field declared twice takes the slot of its first declaration and the
    // value given for its last.
    const bool one_slot_each = def.slot_names.size() == def.field_names.size();
    Slots slots(def.slot_names.size());
    // Made only when a field is left to its default: most constructions give
    // every field.
    std::optional<DefaultsInProgress> in_progress;
    const auto c_field_number = runtime_hooks().c_struct_field_number;
    for (size_t i = 0; i < def.field_names.size(); ++i) {
        const std::string& field = def.field_names[i];
        Value value;
        if (i < positional.size()) {
            value = positional[i];
        } else {
            bool found = false;
            for (const auto& [k, v] : keywords) {
                if (k == field) {
                    value = v;
                    found = true;
                    break;
                }
            }
            if (!found) {
                if (!in_progress) in_progress.emplace(&def);
                // An embedded struct named by its type gets a fresh instance.
                const Value* named = interp.environment->lookup(intern(field));
                if (named && named->is_struct_definition() && named->as_struct_definition().name != def.name &&
                    !defaults_in_progress(&named->as_struct_definition())) {
                    Value inner_def = *named;
                    EvalResult inner = call_value(interp, inner_def, {}, span);
                    if (inner.is_ok()) value = inner.release_value();
                }
            }
        }
        // A field with a C type holds what that type holds, from the start as
        // after an assignment.
        if (value.is_number() && c_field_number)
            if (auto stored = c_field_number(*interp.runtime, def.name, field, value.as_number()))
                value = Value::number(*stored);
        slots[one_slot_each ? i : def.find_slot(field)] = std::move(value);
    }
    in_progress.reset();
    Value instance = Value::struct_instance(definition, std::move(slots));
    if (def.constructor) TRY(call_user_function(interp, instance, *def.constructor, args, span));
    return instance;
}

}  // namespace

EvalResult call_struct_definition(Interpreter& interp, const Value& definition, std::span<const Value> args,
                                  Span span) {
    if (!has_keyword_marker(args)) return construct_struct(interp, definition, args, args, {}, span);
    SplitArguments split = bind_keyword_arguments(args);
    return construct_struct(interp, definition, args, split.positional, split.keywords, span);
}

namespace {

// --- builtins ------------------------------------------------------------------------

// The ordinary call of a builtin: the arity check, then the handler, which
// reaches this interpreter through the context.
[[gnu::always_inline]] inline EvalResult call_builtin_handler(Interpreter& interp, const BuiltinFunction& b,
                                                              std::span<const Value> args, Span span) {
    if (b.arity && *b.arity != args.size() && !b.checks_own_arity) [[unlikely]]
        return builtin_arity_error(b, args.size(), span);
    CallContext cx(span, &b, &interp);
    return b.handler(cx, args);
}

// call_value for every call that its common roads leave.
[[gnu::noinline]] EvalResult call_value_general(Interpreter& interp, const Value& callee, std::span<const Value> args,
                                                Span span) {
    switch (callee.kind()) {
        case ValueKind::Fungsi: {
            const UserFunction& fn = callee.as_function();
            if (fn.body && fn.body->empty()) {
                if (const EnumConstructorNames* names = enum_constructor_parts(fn)) {
                    SplitArguments split = bind_keyword_arguments(args);
                    return Value::enum_variant(names->enum_name, names->variant_name, std::move(split.positional));
                }
            }
            if (!has_keyword_marker(args)) return call_function(interp, fn, args, {}, span);
            SplitArguments split = bind_keyword_arguments(args);
            return call_function(interp, fn, split.positional, split.keywords, span);
        }
        case ValueKind::FungsiBawaan: {
            // Keyword arguments are dropped: a builtin takes its arguments by position.
            const BuiltinFunction& b = callee.as_builtin();
            SplitArguments split = bind_keyword_arguments(args);
            if (split.has_keywords()) return call_builtin_handler(interp, b, split.positional, span);
            return call_builtin_handler(interp, b, args, span);
        }
        case ValueKind::DefinisiStruktur: return call_struct_definition(interp, callee, args, span);
        case ValueKind::Kamus:
            if (auto call_map = runtime_hooks().call_c_union_definition)
                if (std::optional<EvalResult> made = call_map(interp, callee, args, span)) return std::move(*made);
            break;
        default:
            break;
    }
    return runtime_err(fmt::format("Tipe '{}' tidak dapat dipanggil sebagai fungsi", value_type_name(callee)), span);
}

}  // namespace

EvalResult call_value(Interpreter& interp, const Value& callee, std::span<const Value> args, Span span) {
    // The common calls first, without a further call (callbacks of builtins
    // such as `peta` come this way once per element): a user function on its
    // direct road, and a builtin, neither given keyword arguments.
    if (callee.is_function()) {
        const UserFunction& fn = callee.as_function();
        if (fn.direct_call && args.size() <= fn.params.size() && !has_keyword_marker(args))
            return call_directly(interp, fn, args, span);
    } else if (callee.is_builtin()) {
        if (!has_keyword_marker(args)) return call_builtin_handler(interp, callee.as_builtin(), args, span);
    }
    return call_value_general(interp, callee, args, span);
}

namespace {

// A method called with its arguments split into those by position and those
// by name.
[[gnu::always_inline]] inline EvalResult call_method_split(Interpreter& interp, const Value& instance,
                                                           const StructMethod& method,
                                                           std::span<const Value> positional,
                                                           const Keywords& keywords, Span span) {
    CallDepthGuard depth;
    if (!depth.entered()) [[unlikely]]
        return CallDepthGuard::refusal(span);
    EnvRef scope = Environment::create_child(instance.as_struct_instance().def().environment);
    scope->define_new(known_symbols().ini, Value(instance), false);
    // A receiver written out as the first parameter (`fungsi f(ini, n)`, also
    // `&ini`, `&mut ini`) is the instance itself, not a slot for the first
    // argument: binding it to an argument would leave `ini` nihil in every
    // method declared that way.
    std::span<const std::string> params = method.params;
    std::span<const Symbol> symbols = method.param_symbols;
    if (!params.empty() && params.front() == "ini") {
        params = params.subspan(1);
        symbols = symbols.subspan(1);
    }
    const size_t rest = find_rest_parameter(params);
    // The usual method call: plain parameters, given by position.
    if (keywords.empty() && rest == params.size() && positional.size() <= params.size() &&
        params.size() <= kScannedBindings) [[likely]] {
        bind_by_position(*scope, symbols.first(params.size()), positional);
    } else {
        TRY(bind_parameters(*scope, params, symbols, rest, positional, keywords, method.name, span));
    }
    if (!method.body) return Value();
    return run_frame(interp, *method.body, std::move(scope), span);
}

// A method call given keyword arguments, kept out of call_user_function's
// frame so that a recursion through methods stays shallow on the stack.
[[gnu::noinline]] EvalResult call_method_with_keywords(Interpreter& interp, const Value& instance,
                                                       const StructMethod& method, std::span<const Value> args,
                                                       Span span) {
    SplitArguments split = bind_keyword_arguments(args);
    return call_method_split(interp, instance, method, split.positional, split.keywords, span);
}

}  // namespace

EvalResult call_user_function(Interpreter& interp, const Value& instance, const StructMethod& method,
                              std::span<const Value> args, Span span) {
    if (has_keyword_marker(args)) [[unlikely]]
        return call_method_with_keywords(interp, instance, method, args, span);
    return call_method_split(interp, instance, method, args, {}, span);
}

}  // namespace tarvo
