// Expression evaluation: literals, variables, operators (with the number cases
// inline), lists and maps, function expressions, ranges, `cocokkan`, the `?`
// operator, `tunggu_hasil`, and the routing of plain calls and method calls.
//
// Subexpressions are evaluated left to right; the first ControlFlow ends the
// expression and is its result (TRY).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "runtime/builtin.hpp"
#include "runtime/hooks.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/interpreter_internal.hpp"
#include "runtime/numeric.hpp"
#include "runtime/operators.hpp"
#include "runtime/runtime.hpp"

namespace tarvo {

const KnownSymbols& known_symbols() {
    // Aggregate initialisation: built in place on first use, which keeps the
    // common path a test of the guard, without saving registers.
    static const KnownSymbols symbols{};
    return symbols;
}

namespace {

template <typename T>
const T& payload(const Expr& e) {
    return *std::get_if<T>(&e.data);
}

// The key a map entry or member access uses: a text itself, anything else its
// display text.
Result<std::string, ControlFlow> key_text(const Value& v, Span span) {
    if (v.is_text()) return v.as_text();
    return value_to_display_checked(v, span);
}

// The value of a number literal or of a bound variable, without the detour
// through a Result; false for every other operand (evaluate it in full).
[[gnu::always_inline]] inline bool quick_operand(Interpreter& interp, const Expr& e, Value& out) {
    if (e.kind == ExprKind::Number) {
        out = Value::number(payload<NumberExpr>(e).value);
        return true;
    }
    if (e.kind == ExprKind::Identifier) {
        if (const Value* v = interp.environment->lookup(payload<IdentifierExpr>(e).symbol)) {
            out = *v;
            return true;
        }
    }
    return false;
}

// `l op r` for two numbers into `out`, when the result needs no error: false
// for a division by zero (the full road reports it), `^` and the logical
// operators.
[[gnu::always_inline]] inline bool number_operation(BinaryOp op, double l, double r, Value& out) {
    switch (op) {
        case BinaryOp::Add: out = Value::number(l + r); return true;
        case BinaryOp::Subtract: out = Value::number(l - r); return true;
        case BinaryOp::Multiply: out = Value::number(l * r); return true;
        case BinaryOp::Divide:
            if (r == 0) return false;
            out = Value::number(l / r);
            return true;
        case BinaryOp::Modulo:
            if (r == 0) return false;
            out = Value::number(number_modulo(l, r));
            return true;
        case BinaryOp::Less: out = Value::boolean(l < r); return true;
        case BinaryOp::LessEqual: out = Value::boolean(l <= r); return true;
        case BinaryOp::Greater: out = Value::boolean(l > r); return true;
        case BinaryOp::GreaterEqual: out = Value::boolean(l >= r); return true;
        case BinaryOp::Equal: out = Value::boolean(l == r); return true;
        case BinaryOp::NotEqual: out = Value::boolean(l != r); return true;
        default: return false;
    }
}

// A text literal joined to a value ("k" + i): the literal needs no value of
// its own.
[[gnu::noinline]] EvalResult join_literal(Interpreter& interp, const Expr& expr, const BinaryExpr& b) {
    Value right;
    if (!quick_operand(interp, *b.right, right)) right = TRY(evaluate_expression_inline(interp, *b.right));
    return join_to_text(payload<StringExpr>(*b.left).value, right, expr.span);
}

// Whether `expr` is a chain of `+` joined from the left whose first operand
// is a text literal: an f-string, or "a" + x + "b".
bool is_literal_join(const Expr& expr) {
    const Expr* e = &expr;
    while (e->kind == ExprKind::Binary) {
        const auto& b = payload<BinaryExpr>(*e);
        if (b.op != BinaryOp::Add) return false;
        e = b.left.get();
    }
    return e->kind == ExprKind::String;
}

// The `ke_teks` an f-string calls, found once for a whole chain (the table
// of builtins stays as the runtime made it).
struct ShownBuiltin {
    Symbol symbol;
    const Value* value;
};

// Adds the right operand of the join `span` to `out`, as `+` would.  The
// `ke_teks(e)` of an f-string puts the display of `e` straight in.
Result<Unit, ControlFlow> append_join_operand(Interpreter& interp, const Expr& operand, Span span,
                                              ShownBuiltin shown, std::string& out) {
    if (operand.kind == ExprKind::String) {
        const std::string& literal = payload<StringExpr>(operand).value;
        if (out.size() + literal.size() > kMaxTextBytes) return runtime_err(kTooLargeMessage, span);
        out.append(literal);
        return Unit{};
    }
    if (operand.kind == ExprKind::Call) {
        const auto& call = payload<CallExpr>(operand);
        if (call.builtin && call.arguments.size() == 1 && call.callee->kind == ExprKind::Identifier &&
            payload<IdentifierExpr>(*call.callee).symbol == shown.symbol && shown.value &&
            shown.value->is_builtin()) {
            Value arg;
            if (!quick_operand(interp, call.arguments[0], arg)) arg = TRY(evaluate_expression(interp, call.arguments[0]));
            if (arg.is_number()) {
                append_number_display(out, arg.as_number());
                if (out.size() > kMaxTextBytes) return runtime_err(kTooLargeMessage, span);
                return Unit{};
            }
            if (arg.is_text()) return append_joined(out, arg, span);
            if (arg.is_map()) {
                // A map may be a keyword marker: the call's own road.
                Value text = TRY(call_value(interp, *shown.value, std::span<const Value>(&arg, 1), operand.span));
                return append_joined(out, text, span);
            }
            std::string text = TRY(value_to_display_checked(arg, operand.span));
            if (out.size() + text.size() > kMaxTextBytes) return runtime_err(kTooLargeMessage, span);
            out.append(text);
            return Unit{};
        }
    }
    Value right;
    if (!quick_operand(interp, operand, right)) right = TRY(evaluate_expression(interp, operand));
    return append_joined(out, right, span);
}

// Appends the chain `node` to `out`.  Its joins are taken from the innermost
// out a stretch at a time, so that a `+` costs no frame of its own.
Result<Unit, ControlFlow> join_spine(Interpreter& interp, const Expr& node, ShownBuiltin shown, std::string& out) {
    std::array<const Expr*, 16> joins;
    size_t n = 0;
    const Expr* first = &node;
    for (; first->kind == ExprKind::Binary && n < joins.size(); first = payload<BinaryExpr>(*first).left.get())
        joins[n++] = first;
    if (first->kind == ExprKind::String) {
        out.append(payload<StringExpr>(*first).value);
    } else {
        TRY(join_spine(interp, *first, shown, out));
    }
    while (n > 0) {
        const Expr& join = *joins[--n];
        TRY(append_join_operand(interp, *payload<BinaryExpr>(join).right, join.span, shown, out));
    }
    return Unit{};
}

// A chain that is_literal_join accepts, built in one buffer instead of a text
// for every `+` and every interpolated value.  The operands are evaluated in
// the chain's order and every error is the one that `+` or `ke_teks` gives.
//
// The buffer is the thread's, so that a chain in a loop allocates nothing but
// its text; a chain met inside another one's operands builds in its own.  A
// buffer that grew large is not kept.
class ChainBuffer {
public:
    ChainBuffer() {
        if (!t_busy) {
            out_.swap(t_buffer);
            t_busy = owner_ = true;
        }
        out_.reserve(64);
    }
    ~ChainBuffer() {
        if (!owner_) return;
        if (out_.capacity() <= kKeptBytes) {
            out_.clear();
            out_.swap(t_buffer);
        }
        t_busy = false;
    }
    ChainBuffer(const ChainBuffer&) = delete;
    ChainBuffer& operator=(const ChainBuffer&) = delete;
    std::string& text() noexcept { return out_; }

private:
    static constexpr size_t kKeptBytes = 4096;
    static inline thread_local std::string t_buffer;
    static constinit inline thread_local bool t_busy = false;
    std::string out_;
    bool owner_ = false;
};

[[gnu::noinline]] EvalResult join_literal_chain(Interpreter& interp, const Expr& expr) {
    ChainBuffer buffer;
    const Symbol ke_teks = known_symbols().ke_teks;
    TRY(join_spine(interp, expr, {ke_teks, interp.runtime->builtins().lookup(ke_teks)}, buffer.text()));
    return Value::text(buffer.text());
}

// A binary operator whose operands are not both plain numbers (read without
// effects by quick_number), and the cases that number_operation leaves.
// `left_number` is the left operand when quick_number has read it already.
// Flattened: the value moves and releases it makes on every run must not be
// left as calls, whatever else this file holds.
[[gnu::noinline, gnu::flatten]] EvalResult evaluate_binary_general(Interpreter& interp, const Expr& expr,
                                                                   const BinaryExpr& b, const double* left_number) {
    if (b.op == BinaryOp::Add) {
        if (b.left->kind == ExprKind::String) return join_literal(interp, expr, b);
        if (b.left->kind == ExprKind::Binary && is_literal_join(*b.left)) return join_literal_chain(interp, expr);
    }
    Value left;
    if (left_number) {
        left = Value::number(*left_number);
    } else if (!quick_operand(interp, *b.left, left)) {
        left = TRY(evaluate_expression_inline(interp, *b.left));
    }
    if (b.op == BinaryOp::And) {
        if (!value_is_truthy(left)) return left;
        return evaluate_expression(interp, *b.right);
    }
    if (b.op == BinaryOp::Or) {
        if (value_is_truthy(left)) return left;
        return evaluate_expression(interp, *b.right);
    }
    Value right;
    if (!quick_operand(interp, *b.right, right)) right = TRY(evaluate_expression_inline(interp, *b.right));
    Value out;
    if (left.is_number() && right.is_number() && number_operation(b.op, left.as_number(), right.as_number(), out))
        return out;
    return binary_operation(b.op, left, right, expr.span);
}

}  // namespace

// Operators on two numbers that are literals or variables (the usual loop
// counter and index work) are done here without making an operand Value;
// everything else takes evaluate_binary_general.
[[gnu::noinline]] EvalResult evaluate_binary(Interpreter& interp, const Expr& expr) {
    const auto& b = payload<BinaryExpr>(expr);
    double l, r;
    if (!quick_number(interp, *b.left, l)) return evaluate_binary_general(interp, expr, b, nullptr);
    if (!quick_number(interp, *b.right, r)) return evaluate_binary_general(interp, expr, b, &l);
    Value out;
    if (number_operation(b.op, l, r, out)) return out;
    return evaluate_binary_general(interp, expr, b, &l);
}

Result<bool, ControlFlow> evaluate_condition(Interpreter& interp, const Expr& expr) {
    if (std::optional<bool> quick = quick_condition(interp, expr)) return *quick;
    Value v = TRY(evaluate_expression(interp, expr));
    if (v.is_bool()) return v.as_bool();
    return value_is_truthy(v);
}

namespace {

[[gnu::noinline]] EvalResult evaluate_map(Interpreter& interp, const Expr& expr) {
    const auto& m = payload<MapExpr>(expr);
    ValueMap entries;
    entries.reserve(m.entries.size());
    for (const auto& [key_expr, value_expr] : m.entries) {
        Value key = TRY(evaluate_expression(interp, key_expr));
        Value value = TRY(evaluate_expression(interp, value_expr));
        std::string key_string = TRY(key_text(key, key_expr.span));
        entries.insert_or_assign(std::move(key_string), std::move(value));
    }
    return Value::map(std::move(entries));
}

[[gnu::noinline]] EvalResult evaluate_function_expr(Interpreter& interp, const Expr& expr) {
    const auto& f = payload<FunctionExpr>(expr);
    UserFunction fn;
    fn.params = f.params;
    fn.param_syms = f.param_symbols;
    fn.body = f.body;
    fn.closure = interp.environment;
    return Value::function(std::move(fn));
}

[[gnu::noinline]] EvalResult evaluate_range(Interpreter& interp, const Expr& expr) {
    const auto& r = payload<RangeExpr>(expr);
    Value start = TRY(evaluate_expression(interp, *r.start));
    Value end = TRY(evaluate_expression(interp, *r.end));
    if (!start.is_number() || !end.is_number()) return runtime_err("Rentang (..) memerlukan dua angka", expr.span);
    return Value::range(double_to_int64_saturating(start.as_number()), double_to_int64_saturating(end.as_number()));
}

// A match arm's guard: the parser writes `pola jika syarat => hasil` as the
// body `_cek_guard_cocok(syarat, fungsi() { kembalikan hasil })`.  The arm
// matches only when the condition, evaluated with the arm's bindings, is
// truthy; its value is then the result of calling the second argument.  Null
// when the body has no guard.
const CallExpr* arm_guard(const Expr& body) {
    if (body.kind != ExprKind::Call) return nullptr;
    const auto& call = payload<CallExpr>(body);
    if (!call.builtin || call.arguments.size() != 2 || call.callee->kind != ExprKind::Identifier) return nullptr;
    return payload<IdentifierExpr>(*call.callee).symbol == known_symbols().cek_guard_cocok ? &call : nullptr;
}

[[gnu::noinline]] EvalResult evaluate_match(Interpreter& interp, const Expr& expr) {
    const auto& m = payload<MatchExpr>(expr);
    Value target = TRY(evaluate_expression(interp, *m.target));
    for (const MatchArm& arm : m.arms) {
        std::optional<PatternBindings> bindings = TRY(match_pattern(interp, arm.pattern, target));
        if (!bindings) continue;
        const CallExpr* guard = arm_guard(arm.body);
        if (bindings->empty() && !guard) return evaluate_expression(interp, arm.body);
        EnvRef scope = Environment::create_child(interp.environment);
        for (auto& [sym, bound] : *bindings) scope->define(sym, std::move(bound), false);
        ScopeSwap swap(interp, std::move(scope));
        if (!guard) return evaluate_expression(interp, arm.body);
        Value condition = TRY(evaluate_expression(interp, guard->arguments[0]));
        if (value_is_truthy(condition)) {
            Value body = TRY(evaluate_expression(interp, guard->arguments[1]));
            return call_value(interp, body, {}, arm.body.span);
        }
    }
    return runtime_err("Tidak ada pola yang cocok pada ekspresi 'cocokkan'", expr.span);
}

[[gnu::noinline]] EvalResult evaluate_try(Interpreter& interp, const Expr& expr) {
    Value v = TRY(evaluate_expression(interp, *payload<TryExpr>(expr).inner));
    if (v.is_nihil()) return runtime_err("Operator '?' tidak dapat digunakan pada nilai nihil", expr.span);
    if (v.is_map()) {
        ValueMap& m = v.as_map();
        auto flag = [&](std::string_view key) -> std::optional<bool> {
            auto it = m.find(key);
            if (it == m.end() || !it.value().is_bool()) return std::nullopt;
            return it.value().as_bool();
        };
        std::optional<bool> ok = flag("apakah_ok");
        if (!ok) ok = flag("ada");
        if (!ok) return v;
        if (!*ok) return Err(ControlFlow::kembalikan(v));
        auto it = m.find(std::string_view("nilai"));
        return it == m.end() ? Value() : it.value();
    }
    if (v.is_enum_variant()) {
        const EnumVariantValue& variant = v.as_enum_variant();
        const std::string_view name = variant.variant_name();
        if (name == "Ok" || name == "Ada") return variant.values.empty() ? Value() : variant.values[0];
        if (name == "Err" || name == "Kosong") return Err(ControlFlow::kembalikan(v));
    }
    return v;
}

[[gnu::noinline]] EvalResult evaluate_await(Interpreter& interp, const Expr& expr) {
    Value v = TRY(evaluate_expression(interp, *payload<AwaitExpr>(expr).inner));
    if (v.is_function()) return call_value(interp, v, {}, expr.span);
    if (v.is_map()) {
        ValueMap& m = v.as_map();
        auto type = m.find(std::string_view("_tipe"));
        auto id = m.find(std::string_view("id"));
        if (type != m.end() && type.value().is_text() && type.value().as_text() == "Utas" && id != m.end() &&
            id.value().is_number()) {
            const Value* join = interp.runtime->builtins().lookup(known_symbols().gabung_utas);
            if (join) {
                Value args[1] = {id.value()};
                return call_value(interp, *join, args, expr.span);
            }
        }
    }
    return v;
}

[[gnu::noinline]] Result<Unit, ControlFlow> evaluate_arguments(Interpreter& interp, const std::vector<Expr>& arguments,
                                                               ArgBuffer& out) {
    out.reserve(arguments.size());
    for (const Expr& arg : arguments) {
        // A variable's value is copied straight from its binding.
        if (arg.kind == ExprKind::Identifier) {
            if (const Value* v = interp.environment->lookup(payload<IdentifierExpr>(arg).symbol)) {
                out.push_back(*v);
                continue;
            }
        }
        out.push_back(TRY(evaluate_expression(interp, arg)));
    }
    return Unit{};
}

// A method call: `penerima.nama(argumen)`, an Index callee.
[[gnu::noinline]] EvalResult evaluate_method_call(Interpreter& interp, const Expr& expr, const CallExpr& call) {
    const auto& callee = payload<IndexExpr>(*call.callee);
    Value receiver = TRY(evaluate_expression(interp, *callee.target));
    // `objek.nama(...)` naming one of the instance's own methods: no text
    // value nor copy of the name.
    if (receiver.is_struct_instance() && callee.index->kind == ExprKind::String) {
        const StringExpr& own_name = payload<StringExpr>(*callee.index);
        if (const StructMethod* method =
                find_method_hinted(receiver.as_struct_instance().def(), own_name.value, own_name.field_hint)) {
            ArgBuffer args;
            TRY(evaluate_arguments(interp, call.arguments, args));
            return call_user_function(interp, receiver, *method, args.span(), expr.span);
        }
    }
    Value index = TRY(evaluate_expression(interp, *callee.index));
    std::string name = TRY(key_text(index, expr.span));

    if (receiver.is_struct_instance()) {
        // The instance's own method, else a method of an embedded struct value.
        Value self = receiver;
        const StructMethod* method = receiver.as_struct_instance().def().find_method(name);
        if (!method) {
            std::vector<Value> fields;
            for (const auto& [field_name, value] : receiver.as_struct_instance()) fields.push_back(value);
            for (const Value& field : fields) {
                if (!field.is_struct_instance()) continue;
                if ((method = field.as_struct_instance().def().find_method(name))) {
                    self = field;
                    break;
                }
            }
        }
        if (method) {
            ArgBuffer args;
            TRY(evaluate_arguments(interp, call.arguments, args));
            return call_user_function(interp, self, *method, args.span(), expr.span);
        }
    } else if (receiver.is_text() || receiver.is_list() || receiver.is_map() || receiver.is_host_object()) {
        bool callable_field = false;
        if (receiver.is_map()) {
            ValueMap& m = receiver.as_map();
            auto it = m.find(name);
            callable_field = it != m.end() && (it.value().is_function() || it.value().is_builtin() ||
                                               it.value().is_struct_definition());
        }
        if (!callable_field) {
            ArgBuffer args;
            TRY(evaluate_arguments(interp, call.arguments, args));
            if (std::optional<EvalResult> r = call_method(interp, receiver, name, args.span(), expr.span))
                return std::move(*r);
        }
    }

    Value target = TRY(index_get(interp, receiver, index, expr.span));
    ArgBuffer args;
    TRY(evaluate_arguments(interp, call.arguments, args));
    return call_value(interp, target, args.span(), expr.span);
}

// Calls `callee` (anything but a user function) with the values of `arguments`.
[[gnu::noinline]] EvalResult call_with_arguments(Interpreter& interp, const Value& callee,
                                                 const std::vector<Expr>& arguments, Span span) {
    ArgBuffer args;
    TRY(evaluate_arguments(interp, arguments, args));
    return call_value(interp, callee, args.span(), span);
}

// Makes an instance of the struct definition `definition` from the values of
// `arguments`.
[[gnu::noinline]] EvalResult construct_with_arguments(Interpreter& interp, const Value& definition,
                                                      const std::vector<Expr>& arguments, Span span) {
    ArgBuffer args;
    TRY(evaluate_arguments(interp, arguments, args));
    return call_struct_definition(interp, definition, args.span(), span);
}

// Calls a builtin with the values of `arguments`.  With no map among the
// arguments (so no keyword argument) and the right number of them, its
// handler is called here, as call_value would; anything else takes
// call_value.
[[gnu::noinline]] EvalResult call_plain_builtin(Interpreter& interp, const Value& callee,
                                                const std::vector<Expr>& arguments, Span span) {
    ArgBuffer args;
    TRY(evaluate_arguments(interp, arguments, args));
    const BuiltinFunction& b = callee.as_builtin();
    std::span<const Value> given = args.span();
    bool plain = !b.arity || *b.arity == given.size();
    for (const Value& v : given) plain = plain && !v.is_map();
    if (plain) [[likely]] {
        CallContext cx(span, &b, &interp);
        return b.handler(cx, given);
    }
    return call_value(interp, callee, given, span);
}

// A call whose callee is not a method nor a variable bound to a user
// function; `named` is the callee's value when it is a variable whose binding
// was found.
[[gnu::noinline]] EvalResult evaluate_call_by_value(Interpreter& interp, const Expr& expr, const CallExpr& call,
                                                   const Value* named) {
    Value callee;
    if (named) {
        callee = *named;
    } else if (call.builtin && call.callee->kind == ExprKind::Identifier) {
        // A lowering's call names a builtin whatever the program has bound to
        // that name.
        const auto& id = payload<IdentifierExpr>(*call.callee);
        if (const Value* builtin = interp.runtime->builtins().lookup(id.symbol)) {
            callee = *builtin;
        } else {
            callee = TRY(interp.environment->get(id.symbol, call.callee->span));
        }
    } else if (!quick_operand(interp, *call.callee, callee)) {
        callee = TRY(evaluate_expression(interp, *call.callee));
    }
    if (callee.is_function()) return call_function_with_arguments(interp, callee, call.arguments, expr.span);
    return call_with_arguments(interp, callee, call.arguments, expr.span);
}

// A call whose callee is not a variable bound to a user function; `named`
// is the callee's value when it is a variable whose binding was found.  Only
// passes the call on, so that a recursion through methods stacks no frame of
// its own here.
[[gnu::noinline]] EvalResult evaluate_call_general(Interpreter& interp, const Expr& expr, const CallExpr& call,
                                                   const Value* named) {
    if (call.callee->kind == ExprKind::Index) return evaluate_method_call(interp, expr, call);
    if (named && named->is_struct_definition()) {
        Value definition = *named;
        return construct_with_arguments(interp, definition, call.arguments, expr.span);
    }
    return evaluate_call_by_value(interp, expr, call, named);
}

}  // namespace

[[gnu::noinline]] EvalResult evaluate_call(Interpreter& interp, const Expr& expr) {
    const auto& call = payload<CallExpr>(expr);
    // The common call, a variable bound to a user function or a builtin, on
    // the shortest road.
    if (call.callee->kind == ExprKind::Identifier && !call.builtin) {
        const Value* named = interp.environment->lookup(payload<IdentifierExpr>(*call.callee).symbol);
        if (named && (named->is_function() || named->is_builtin())) {
            // A copy: evaluating the arguments may rebind the name.
            Value callee = *named;
            if (callee.is_function()) return call_function_with_arguments(interp, callee, call.arguments, expr.span);
            return call_plain_builtin(interp, callee, call.arguments, expr.span);
        }
        return evaluate_call_general(interp, expr, call, named);
    }
    return evaluate_call_general(interp, expr, call, nullptr);
}

namespace {

[[gnu::noinline]] EvalResult evaluate_unary(Interpreter& interp, const Expr& expr) {
    const auto& u = payload<UnaryExpr>(expr);
    Value operand = TRY(evaluate_expression(interp, *u.right));
    return unary_operation(u.op, operand, expr.span);
}

[[gnu::noinline]] EvalResult evaluate_array(Interpreter& interp, const Expr& expr) {
    const auto& a = payload<ArrayExpr>(expr);
    std::vector<Value> items;
    items.reserve(a.elements.size());
    for (const Expr& element : a.elements) items.push_back(TRY(evaluate_expression(interp, element)));
    return Value::list(std::move(items));
}

// The value that the variable `e` (a name or `ini`) is bound to, read in
// place; null for any other expression and for a name bound nowhere (whose
// evaluation gives the error).
[[gnu::always_inline]] inline const Value* bound_variable(Interpreter& interp, const Expr& e) {
    if (e.kind == ExprKind::Identifier) return interp.environment->lookup(payload<IdentifierExpr>(e).symbol);
    if (e.kind == ExprKind::This) return interp.environment->lookup(known_symbols().ini);
    return nullptr;
}

// Indexing a list written out in place.  When its elements are constants
// (`["a", "b"][i]`), making them has no effects, so the index may be made
// first and an element in range made alone, without the list.
[[gnu::noinline]] EvalResult index_list_literal(Interpreter& interp, const Expr& expr, const IndexExpr& ix) {
    const std::vector<Expr>& elements = payload<ArrayExpr>(*ix.target).elements;
    bool constant = true;
    for (const Expr& element : elements) {
        const ExprKind k = element.kind;
        if (k != ExprKind::Number && k != ExprKind::String && k != ExprKind::Boolean && k != ExprKind::Nil) {
            constant = false;
            break;
        }
    }
    if (!constant) {
        Value target = TRY(evaluate_expression(interp, *ix.target));
        Value index = TRY(evaluate_expression(interp, *ix.index));
        return index_get(interp, target, index, expr.span);
    }
    Value index = TRY(evaluate_expression(interp, *ix.index));
    if (index.is_number()) {
        const double d = index.as_number();
        if (d >= 0 && d < static_cast<double>(elements.size()))
            return evaluate_expression(interp, elements[static_cast<size_t>(d)]);
    }
    Value target = TRY(evaluate_expression(interp, *ix.target));
    return index_get(interp, target, index, expr.span);
}

[[gnu::noinline]] EvalResult evaluate_index(Interpreter& interp, const Expr& expr) {
    const auto& ix = payload<IndexExpr>(expr);
    if (ix.target->kind == ExprKind::Array) [[unlikely]]
        return index_list_literal(interp, expr, ix);
    // A field read `objek.nama` needs no text value for the name, nor, when
    // the object is a variable's, a copy of it: finding a member runs no code.
    Value target;
    const Value* object = bound_variable(interp, *ix.target);
    if (!object) {
        target = TRY(evaluate_expression(interp, *ix.target));
        object = &target;
    }
    if (ix.index->kind == ExprKind::String && object->is_struct_instance()) {
        const StringExpr& name = payload<StringExpr>(*ix.index);
        if (const Value* field = hinted_slot(object->as_struct_instance(), name.field_hint)) return *field;
        return struct_member_get(*object, name.value, name.field_hint);
    }
    // The index may rebind the variable: the target is its value from before.
    if (object != &target) target = *object;
    Value index = TRY(evaluate_expression(interp, *ix.index));
    return index_get(interp, target, index, expr.span);
}

[[gnu::noinline]] EvalResult evaluate_volatile_read(Interpreter& interp, const Expr& expr) {
    Value address = TRY(evaluate_expression(interp, *payload<VolatileReadExpr>(expr).address));
    if (!address.is_number()) return runtime_err("Alamat memori volatil harus berupa angka pointer", expr.span);
    return Value::number(runtime_hooks().volatile_read(*interp.runtime, to_address(address.as_number())));
}

[[gnu::noinline, gnu::cold]] EvalResult undefined_variable(Symbol sym, Span span) {
    return runtime_err(fmt::format("Variabel '{}' belum didefinisikan", symbol_name(sym)), span);
}

}  // namespace

[[gnu::noinline]] EvalResult evaluate_identifier(Interpreter& interp, const Expr& expr) {
    Symbol sym = payload<IdentifierExpr>(expr).symbol;
    if (const Value* v = interp.environment->lookup(sym)) return *v;
    return undefined_variable(sym, expr.span);
}

namespace {

[[gnu::noinline]] EvalResult evaluate_this(Interpreter& interp, const Expr& expr) {
    const Symbol ini = known_symbols().ini;
    if (const Value* v = interp.environment->lookup(ini)) return *v;
    return undefined_variable(ini, expr.span);
}

// A text literal gives the same text at every evaluation, so a thread makes it
// once and hands out copies.  Reference counts are not atomic and threads
// share the tree, hence a table per thread, indexed by the literal's node.
// A slot is used only when its text still equals the literal: a node freed
// with its tree may come back at the same address as another literal.  The
// table's own hold keeps a literal's text from ever being extended in place
// (owned_alone sees two holders).
struct LiteralSlot {
    const StringExpr* literal = nullptr;
    Value text;
};
constexpr unsigned kLiteralSlotBits = 8;
enum class LiteralTableState : uint8_t { Unopened, Open, Closed };
constinit thread_local LiteralSlot* t_literal_slots = nullptr;
constinit thread_local LiteralTableState t_literal_table = LiteralTableState::Unopened;

// Drops the table when the thread ends; texts asked for after that are made
// afresh.
struct LiteralTableOwner {
    ~LiteralTableOwner() {
        forget_literal_texts();
        t_literal_table = LiteralTableState::Closed;
    }
};

LiteralSlot& literal_slot(LiteralSlot* slots, const StringExpr& literal) {
    const uint64_t spread = uint64_t{reinterpret_cast<uintptr_t>(&literal)} * 0x9E3779B97F4A7C15u;
    return slots[spread >> (64 - kLiteralSlotBits)];
}

[[gnu::noinline]] EvalResult make_literal_text(const StringExpr& literal) {
    Value text = Value::text(literal.value);
    if (t_literal_table == LiteralTableState::Closed) return text;
    if (!t_literal_slots) {
        if (t_literal_table == LiteralTableState::Unopened) {
            thread_local LiteralTableOwner owner;
            t_literal_table = LiteralTableState::Open;
        }
        t_literal_slots = new LiteralSlot[size_t{1} << kLiteralSlotBits];
    }
    LiteralSlot& slot = literal_slot(t_literal_slots, literal);
    slot.literal = &literal;
    slot.text = text;
    return text;
}

[[gnu::noinline]] EvalResult evaluate_string(const Expr& expr) {
    const auto& literal = payload<StringExpr>(expr);
    if (LiteralSlot* slots = t_literal_slots) {
        const LiteralSlot& slot = literal_slot(slots, literal);
        if (slot.literal == &literal && slot.text.as_text() == literal.value) return slot.text;
    }
    return make_literal_text(literal);
}

}  // namespace

void forget_literal_texts() noexcept {
    delete[] std::exchange(t_literal_slots, nullptr);
}

EvalResult evaluate_expression(Interpreter& interp, const Expr& expr_in) {
    const Expr* e = &expr_in;
    while (e->kind == ExprKind::Grouping) e = payload<GroupingExpr>(*e).inner.get();
    const Expr& expr = *e;
    switch (expr.kind) {
        case ExprKind::Number: return Value::number(payload<NumberExpr>(expr).value);
        case ExprKind::String: return evaluate_string(expr);
        case ExprKind::Boolean: return Value::boolean(payload<BooleanExpr>(expr).value);
        case ExprKind::Nil: return Value();
        case ExprKind::Identifier: return evaluate_identifier(interp, expr);
        case ExprKind::This: return evaluate_this(interp, expr);
        case ExprKind::Binary: return evaluate_binary(interp, expr);
        case ExprKind::Unary: return evaluate_unary(interp, expr);
        case ExprKind::Grouping: break;  // unwrapped above
        case ExprKind::Array: return evaluate_array(interp, expr);
        case ExprKind::Map: return evaluate_map(interp, expr);
        case ExprKind::Index: return evaluate_index(interp, expr);
        case ExprKind::Call: return evaluate_call(interp, expr);
        case ExprKind::FunctionExpr: return evaluate_function_expr(interp, expr);
        case ExprKind::Range: return evaluate_range(interp, expr);
        case ExprKind::Match: return evaluate_match(interp, expr);
        case ExprKind::Try: return evaluate_try(interp, expr);
        case ExprKind::Await: return evaluate_await(interp, expr);
        case ExprKind::VolatileRead: return evaluate_volatile_read(interp, expr);
    }
    return Value();
}

}  // namespace tarvo
