// Statement execution: the dispatch over the statement kinds, declarations of
// variables (plain and destructuring), assignment, conditionals, loops,
// try/catch, throw and the non-local exits.
//
// Every statement gives a Value (its value: an expression's value, an
// assignment's new value, a loop's last body value, nihil for declarations) or
// a ControlFlow travelling outward.  Loops consume Berhenti and Lanjut; calls
// consume Kembalikan (call.cpp); TryCatch catches the two kinds of error.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "base/utf8.hpp"
#include "runtime/hooks.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/interpreter_internal.hpp"
#include "runtime/numeric.hpp"
#include "runtime/operators.hpp"

namespace tarvo {

namespace {

template <typename T>
const T& payload(const Stmt& s) {
    return *std::get_if<T>(&s.data);
}
template <typename T>
const T& payload(const Expr& e) {
    return *std::get_if<T>(&e.data);
}

// Records a declared name in the innermost block's frame (the end of the block
// looks at these names for destructors and guards).
void note_scope_local(Interpreter& interp, Symbol sym) {
    size_t start = interp.scope_local_frames.empty() ? 0 : interp.scope_local_frames.back();
    for (size_t i = start; i < interp.scope_locals.size(); ++i)
        if (interp.scope_locals[i] == sym) return;
    interp.scope_locals.push_back(sym);
}

// A declaration bound to a borrow («misal r = &x») lends x out until the end
// of the block whose frame is innermost.
[[gnu::noinline]] void note_bound_borrow(Interpreter& interp, const Expr& initializer) {
    std::optional<BorrowTarget> borrow = borrow_lowering(initializer);
    if (!borrow) return;
    interp.borrow_checker.record_borrow(*borrow);
    interp.borrow_scopes.push_back(ScopeBorrow{borrow->name, borrow->field, interp.scope_local_frames.size()});
}

}  // namespace

[[gnu::noinline]] EvalResult execute_var_decl(Interpreter& interp, const Stmt& stmt) {
    const auto& decl = payload<VarDeclStmt>(stmt);
    Value value;
    if (decl.initializer) value = TRY(evaluate_expression(interp, *decl.initializer));
    interp.environment->define(decl.symbol, std::move(value), decl.is_const);
    interp.borrow_checker.declare_owned(decl.symbol);
    note_scope_local(interp, decl.symbol);
    if (decl.initializer && decl.initializer->kind == ExprKind::Call &&
        std::get_if<CallExpr>(&decl.initializer->data)->builtin)
        note_bound_borrow(interp, *decl.initializer);
    return Value();
}

namespace {

// The binding rule of a destructuring: a constant is defined here; otherwise
// an existing variable is assigned where it lives, and only a name that no
// scope binds (or a constant) is defined here.
void bind_destructured(Interpreter& interp, Symbol sym, Value value, bool is_const, Span span) {
    if (!is_const) {
        Environment& env = *interp.environment;
        if (Binding* b = env.assignable(sym)) {
            b->value = std::move(value);
            return;
        }
        // A name bound nowhere is defined here without building the
        // assignment's error first; a constant or a builtin takes the
        // assignment's own road.
        if (env.lookup(sym)) {
            Result<Unit, ControlFlow> assigned = env.assign(sym, value, span);
            if (assigned.is_ok()) return;
        }
    }
    interp.environment->define(sym, std::move(value), is_const);
}

[[gnu::noinline]] EvalResult execute_destructure(Interpreter& interp, const Stmt& stmt) {
    const auto& decl = payload<DestructureDeclStmt>(stmt);
    const std::vector<Symbol>& names = decl.name_symbols;

    // Two names and an index: the value under a key and whether the key exists.
    if (names.size() == 2 && decl.initializer->kind == ExprKind::Index) {
        const auto& index = *std::get_if<IndexExpr>(&decl.initializer->data);
        Value target = TRY(evaluate_expression(interp, *index.target));
        if (target.is_map()) {
            Value key = TRY(evaluate_expression(interp, *index.index));
            std::string key_text = key.is_text() ? std::string(key.as_text()) : TRY(value_to_display_checked(key, stmt.span));
            ValueMap& m = target.as_map();
            auto it = m.find(key_text);
            bool found = it != m.end();
            Value entry = found ? it.value() : Value();
            bind_destructured(interp, names[0], std::move(entry), decl.is_const, stmt.span);
            bind_destructured(interp, names[1], Value::boolean(found), decl.is_const, stmt.span);
            return Value();
        }
    }

    Value source = TRY(evaluate_expression(interp, *decl.initializer));
    if (source.is_list()) {
        std::vector<Value> items = source.as_list();
        for (size_t i = 0; i < names.size(); ++i)
            bind_destructured(interp, names[i], i < items.size() ? items[i] : Value(), decl.is_const, stmt.span);
        return Value();
    }
    if (source.is_map()) {
        std::vector<Value> values;
        values.reserve(names.size());
        {
            ValueMap& m = source.as_map();
            for (const std::string& name : decl.names) {
                auto it = m.find(name);
                values.push_back(it == m.end() ? Value() : it.value());
            }
        }
        for (size_t i = 0; i < names.size(); ++i)
            interp.environment->define(names[i], std::move(values[i]), decl.is_const);
        return Value();
    }
    return runtime_err(
        fmt::format("Dekonstruksi memerlukan daftar atau kamus, ditemukan '{}'", value_type_name(source)),
        stmt.span);
}

}  // namespace

namespace {

// The loop, innermost first, whose body ends with an assignment statement: the
// body's value, and so the next value of the loop, is that statement's.  While
// the statement runs, the loop's value may still hold what the same statement
// assigned in the previous run; the statement's own value is about to replace
// it, so it does not count as another owner of that text or list (see
// owned_alone).  Set by LoopBody for the time the loop runs.
struct TailAssignment {
    const Stmt* statement = nullptr;
    Value* loop_value = nullptr;
};
constinit thread_local TailAssignment t_tail_assignment;

// Whether the text or list bound to a variable (`bound`, in its binding) has
// no owner but the binding, the `copies` values the running assignment holds
// and the value of the loop that `stmt` ends.  Only then may the assignment
// change it in place: nothing else can see the change.
bool owned_alone(const Value& bound, size_t copies, const Stmt& stmt) {
    size_t owners = 1 + copies;
    if (t_tail_assignment.statement == &stmt && t_tail_assignment.loop_value->same_payload(bound)) ++owners;
    return bound.payload()->refs == owners;
}

// Before a change in place that owned_alone allowed: the loop's value, which
// the assignment's result replaces anyway, lets go of the text, which may
// move when it grows.
void release_loop_copy(const Value& bound, const Stmt& stmt) {
    if (t_tail_assignment.statement == &stmt && t_tail_assignment.loop_value->same_payload(bound))
        *t_tail_assignment.loop_value = Value();
}

// Gives `value` to the variable `sym` (after the check of the borrow rules).
EvalResult store_variable(Interpreter& interp, const Stmt& stmt, Symbol sym, Value&& value) {
    if (interp.borrow_checker.tracks_variables()) [[unlikely]]
        TRY(interp.borrow_checker.check_mutation_allowed(sym, stmt.span));
    if (Binding* binding = interp.environment->assignable(sym)) [[likely]] {
        binding->value = value;
        return std::move(value);
    }
    TRY(interp.environment->assign(sym, value, stmt.span));
    return std::move(value);
}

// The right operand of an assigned value `x + e` whose left operand is the
// variable `sym` itself; null for any other value.
const Expr* self_join_operand(const Expr& value, Symbol sym) {
    if (value.kind != ExprKind::Binary) return nullptr;
    const auto& b = *std::get_if<BinaryExpr>(&value.data);
    if (b.op != BinaryOp::Add || b.left->kind != ExprKind::Identifier) return nullptr;
    return std::get_if<IdentifierExpr>(&b.left->data)->symbol == sym ? b.right.get() : nullptr;
}

// `x = x + e`.  A number is added to without looking the variable up more
// often than the general road does (a number literal, the loop counter, is
// added where the variable is bound).  A text joined to anything, or a list
// joined to a list, is extended in place when the variable is its only owner
// once `e` has been evaluated: a loop that grows a text or list this way then
// takes linear time instead of copying the whole of it on every run.
// Evaluation order, results and errors are those of evaluating `x + e` and
// then assigning it.
// The number road of assign_self_join when `e` is neither a number literal
// nor a variable bound to a number: `e` may run any code, so the variable is
// looked up again to store the sum.
EvalResult add_to_number_variable(Interpreter& interp, const Stmt& stmt, Symbol sym, const Expr& joined,
                                  const Expr& operand, double left) {
    Value right = TRY(evaluate_expression_inline(interp, operand));
    Value value = right.is_number() ? Value::number(left + right.as_number())
                                    : TRY(binary_operation(BinaryOp::Add, Value::number(left), right, joined.span));
    return store_variable(interp, stmt, sym, std::move(value));
}

// assign_self_join for a variable that holds no number (or that no scope
// binds as a variable: `binding` is null then).
[[gnu::noinline]] EvalResult join_to_variable(Interpreter& interp, const Stmt& stmt, Symbol sym, const Expr& joined,
                                              const Expr& operand, Binding* binding) {
    // Under the borrow rules a refused change must come after the join's own
    // errors: the general road keeps that order.
    if (!binding || !(binding->value.is_text() || binding->value.is_list()) ||
        interp.borrow_checker.tracks_variables()) {
        Value value = TRY(evaluate_expression_inline(interp, joined));
        return store_variable(interp, stmt, sym, std::move(value));
    }
    Value left = binding->value;
    Value right = TRY(evaluate_expression_inline(interp, operand));
    // `e` may have run any code: the binding is looked up again, and it must
    // still hold the same text or list.
    binding = interp.environment->assignable(sym);
    if (binding && binding->value.same_payload(left) && (left.is_text() || right.is_list()) &&
        owned_alone(binding->value, 1, stmt)) {
        left = Value();
        if (binding->value.is_text()) {
            release_loop_copy(binding->value, stmt);
            TRY(append_to_unshared_text(binding->value, right, joined.span));
        } else {
            TRY(append_to_unshared_list(binding->value, right, joined.span));
        }
        return binding->value;
    }
    Value value = TRY(binary_operation(BinaryOp::Add, left, right, joined.span));
    return store_variable(interp, stmt, sym, std::move(value));
}

[[gnu::noinline]] EvalResult assign_self_join(Interpreter& interp, const Stmt& stmt, Symbol sym, const Expr& joined,
                                              const Expr& operand) {
    Binding* binding = interp.environment->assignable(sym);
    if (!binding || !binding->value.is_number()) [[unlikely]]
        return join_to_variable(interp, stmt, sym, joined, operand, binding);
    const double left = binding->value.as_number();
    double right;
    // A number literal or a variable bound to a number (the loop counter, a
    // running sum): reading it runs no code and changes no scope, so the sum
    // is stored where the variable is bound.
    if (!quick_number(interp, operand, right)) return add_to_number_variable(interp, stmt, sym, joined, operand, left);
    if (interp.borrow_checker.tracks_variables()) [[unlikely]]
        TRY(interp.borrow_checker.check_mutation_allowed(sym, stmt.span));
    const Value sum = Value::number(left + right);
    binding->value = sum;
    return sum;
}

EvalResult store_assigned_value(Interpreter& interp, const Stmt& stmt, Value value);

}  // namespace

[[gnu::noinline]] EvalResult execute_assignment(Interpreter& interp, const Stmt& stmt) {
    const auto& assign = payload<AssignmentStmt>(stmt);
    if (assign.target.kind == AssignTargetKind::Variable && assign.op == AssignOp::Assign) {
        Symbol sym = std::get_if<VariableTarget>(&assign.target.data)->symbol;
        if (const Expr* operand = self_join_operand(*assign.value, sym))
            return assign_self_join(interp, stmt, sym, *assign.value, *operand);
    }
    Value value = TRY(evaluate_expression_inline(interp, *assign.value));
    return store_assigned_value(interp, stmt, std::move(value));
}

namespace {

// The store of an assignment once its value has been evaluated, kept out of
// execute_assignment's frame, which stays on the stack while the value is
// evaluated (a recursive call, say).
[[gnu::noinline]] EvalResult store_assigned_value(Interpreter& interp, const Stmt& stmt, Value value) {
    const auto& assign = payload<AssignmentStmt>(stmt);
    if (assign.target.kind == AssignTargetKind::Index) {
        const auto& target = *std::get_if<IndexTarget>(&assign.target.data);
        Value container = TRY(evaluate_expression(interp, *target.target));
        // A field store `objek.nama = ...` needs no text value for the name.
        if (container.is_struct_instance() && target.index->kind == ExprKind::String) {
            const StringExpr& name = payload<StringExpr>(*target.index);
            return struct_member_set(interp, container, name.value, std::move(value), assign.op, stmt.span,
                                     &name.field_hint);
        }
        Value index = TRY(evaluate_expression(interp, *target.index));
        return index_set(interp, container, std::move(index), std::move(value), assign.op, stmt.span);
    }
    Symbol sym = std::get_if<VariableTarget>(&assign.target.data)->symbol;
    if (assign.op == AssignOp::Assign) return store_variable(interp, stmt, sym, std::move(value));
    if (interp.borrow_checker.tracks_variables()) [[unlikely]]
        TRY(interp.borrow_checker.check_mutation_allowed(sym, stmt.span));
    // The binding to change when a scope binds the name as a variable; the
    // value of a constant or a builtin is read for the error of the store.
    Binding* binding = interp.environment->assignable(sym);
    const Value* current = binding ? &binding->value : interp.environment->lookup(sym);
    if (!current) return runtime_err(fmt::format("Variabel '{}' belum didefinisikan", symbol_name(sym)), stmt.span);
    if (current->is_number() && value.is_number() && assign.op != AssignOp::SlashAssign) {
        double a = current->as_number(), b = value.as_number();
        value = Value::number(assign.op == AssignOp::PlusAssign    ? a + b
                              : assign.op == AssignOp::MinusAssign ? a - b
                                                                   : a * b);
    } else if (binding && assign.op == AssignOp::PlusAssign &&
               (current->is_text() || (current->is_list() && value.is_list())) && owned_alone(*current, 0, stmt)) {
        // `x += e` on a text or list that only the variable holds: extended in
        // place (see assign_self_join).
        if (current->is_text()) {
            release_loop_copy(binding->value, stmt);
            TRY(append_to_unshared_text(binding->value, value, stmt.span));
        } else {
            TRY(append_to_unshared_list(*current, value, stmt.span));
        }
        return *current;
    } else {
        Value old = *current;
        value = TRY(apply_compound_assignment(old, value, assign.op, stmt.span));
    }
    if (binding) [[likely]] {
        binding->value = value;
        return value;
    }
    TRY(interp.environment->assign(sym, value, stmt.span));
    return value;
}

// --- conditionals ---------------------------------------------------------------

inline Result<bool, ControlFlow> condition_holds(Interpreter& interp, const Expr& condition) {
    if (std::optional<bool> quick = quick_condition(interp, condition)) return *quick;
    return evaluate_condition(interp, condition);
}

// A branch, which is a block as a rule.
inline EvalResult execute_branch(Interpreter& interp, const Stmt& branch) {
    if (branch.kind == StmtKind::Block) return execute_block(interp, payload<BlockStmt>(branch).statements, branch.span);
    return execute_statement(interp, branch);
}

// The `atau jika` branches and the `lainnya` branch of an if statement whose
// first condition did not hold.
[[gnu::noinline]] EvalResult execute_other_branches(Interpreter& interp, const IfStmt& s) {
    for (const auto& [condition, branch] : s.elif_branches)
        if (TRY(condition_holds(interp, condition))) return execute_branch(interp, branch);
    if (s.else_branch) return execute_branch(interp, *s.else_branch);
    return Value();
}

}  // namespace

[[gnu::noinline]] EvalResult execute_if(Interpreter& interp, const Stmt& stmt) {
    const auto& s = payload<IfStmt>(stmt);
    if (TRY(condition_holds(interp, *s.condition))) {
        // A branch that only returns a variable or a literal (`jika n < 2 {
        // kembalikan n }`) binds nothing and runs nothing that could note a
        // name or a borrow in a block's frame: it needs neither scope nor
        // frame.
        const Stmt& then = *s.then_branch;
        if (then.kind == StmtKind::Block) {
            const std::vector<Stmt>& statements = payload<BlockStmt>(then).statements;
            if (statements.size() == 1 && statements.front().kind == StmtKind::Return) {
                const Expr* value = payload<ReturnStmt>(statements.front()).value.get();
                if (!value || value->kind == ExprKind::Identifier || value->kind == ExprKind::Number)
                    return execute_return(interp, statements.front());
            }
        }
        return execute_branch(interp, then);
    }
    if (s.elif_branches.empty() && !s.else_branch) return Value();
    return execute_other_branches(interp, s);
}

namespace {

[[gnu::noinline]] EvalResult execute_if_let(Interpreter& interp, const Stmt& stmt) {
    const auto& s = payload<IfLetStmt>(stmt);
    Value value = TRY(evaluate_expression(interp, *s.value));
    std::optional<PatternBindings> bindings = TRY(match_pattern(interp, s.pattern, value));
    if (!bindings) {
        if (s.else_branch) return execute_statement(interp, *s.else_branch);
        return Value();
    }
    EnvRef scope = Environment::create_child(interp.environment);
    for (auto& [sym, bound] : *bindings) scope->define(sym, std::move(bound), false);
    ScopeSwap swap(interp, std::move(scope));
    return execute_statement(interp, *s.then_branch);
}

// --- loops ----------------------------------------------------------------------

// What a loop does with one run of its body.
enum class LoopStep { Next, Stop };

// Handles the outcome of one body run: a value becomes the loop's value,
// Lanjut goes on, Berhenti stops; anything else leaves the loop (returned
// through `exit`).  Every loop's back-edge passes here, so this is where a
// run asked to stop (CancellableRun) ends its loops.
// Out of line, so that building the error costs the loops nothing.
[[gnu::cold, gnu::noinline]] ErrValue<ControlFlow> run_cancelled(Span span) {
    return runtime_err(kRunCancelledMessage, span);
}

inline Result<LoopStep, ControlFlow> loop_outcome(EvalResult&& r, Value& loop_value, Span span) {
    if (CancellableRun::requested()) [[unlikely]]
        return run_cancelled(span);
    if (r.is_ok()) {
        loop_value = r.release_value();
        return LoopStep::Next;
    }
    ControlFlow& cf = r.error();
    if (cf.is_lanjut()) return LoopStep::Next;
    if (cf.is_berhenti()) return LoopStep::Stop;
    return Err(r.release_error());
}

// A loop's body, looked at once per run of the loop: a block that binds no
// name (the usual body) then runs each time without being looked at again.
// A body that ends with an assignment is made known, with `loop_value`, as
// the innermost TailAssignment for as long as the loop runs.
class LoopBody {
public:
    LoopBody(const Stmt& body, Value& loop_value) : body_(body), outer_tail_(t_tail_assignment) {
        if (body.kind == StmtKind::Block) {
            const std::vector<Stmt>& statements = payload<BlockStmt>(body).statements;
            if (!block_binds_names(statements)) in_place_ = &statements;
            if (!statements.empty() && statements.back().kind == StmtKind::Assignment)
                t_tail_assignment = TailAssignment{&statements.back(), &loop_value};
        }
    }
    ~LoopBody() { t_tail_assignment = outer_tail_; }
    LoopBody(const LoopBody&) = delete;
    LoopBody& operator=(const LoopBody&) = delete;

    EvalResult run(Interpreter& interp) const {
        return in_place_ ? execute_block_in_place(interp, *in_place_) : execute_statement_inline(interp, body_);
    }

private:
    const Stmt& body_;
    const std::vector<Stmt>* in_place_ = nullptr;
    TailAssignment outer_tail_;
};

[[gnu::noinline]] EvalResult execute_while(Interpreter& interp, const Stmt& stmt) {
    const auto& s = payload<WhileStmt>(stmt);
    Value loop_value;
    const LoopBody body(*s.body, loop_value);
    while (TRY(condition_holds(interp, *s.condition))) {
        if (TRY(loop_outcome(body.run(interp), loop_value, stmt.span)) == LoopStep::Stop) break;
    }
    return loop_value;
}

[[gnu::noinline]] EvalResult execute_loop(Interpreter& interp, const Stmt& stmt) {
    const auto& s = payload<LoopStmt>(stmt);
    Value loop_value;
    const LoopBody body(*s.body, loop_value);
    for (;;) {
        if (TRY(loop_outcome(body.run(interp), loop_value, stmt.span)) == LoopStep::Stop) break;
    }
    return loop_value;
}

bool is_channel(const Value& v) {
    if (!v.is_map()) return false;
    ValueMap& m = v.as_map();
    auto it = m.find(std::string_view("_tipe"));
    return it != m.end() && it.value().is_text() && it.value().as_text() == "Saluran";
}

// --- loop bodies that cannot change a list ----------------------------------------

// Whether evaluating, or running, the node cannot change any list in place,
// decided from its syntax alone: no call of any kind (a builtin may change a
// list it is given, a function may do anything), no assignment to an element,
// no declaration (the end of a block that declares names may run
// destructors), and nothing else that runs code.  Assigning a variable with
// `+=` or `x = x + e` extends a list in place only when the variable holds it
// alone, which a list being iterated never is (the loop holds it too).
// `budget` bounds the nodes looked at (and so the depth); running out answers
// false.
bool expr_leaves_lists(const Expr& e, int& budget);

bool exprs_leave_lists(const std::vector<Expr>& exprs, int& budget) {
    for (const Expr& e : exprs)
        if (!expr_leaves_lists(e, budget)) return false;
    return true;
}

bool expr_leaves_lists(const Expr& e, int& budget) {
    if (--budget < 0) return false;
    switch (e.kind) {
        case ExprKind::Number:
        case ExprKind::String:
        case ExprKind::Boolean:
        case ExprKind::Nil:
        case ExprKind::Identifier:
        case ExprKind::This: return true;
        case ExprKind::Binary: {
            const auto& b = payload<BinaryExpr>(e);
            return expr_leaves_lists(*b.left, budget) && expr_leaves_lists(*b.right, budget);
        }
        case ExprKind::Unary: return expr_leaves_lists(*payload<UnaryExpr>(e).right, budget);
        case ExprKind::Grouping: return expr_leaves_lists(*payload<GroupingExpr>(e).inner, budget);
        case ExprKind::Array: return exprs_leave_lists(payload<ArrayExpr>(e).elements, budget);
        case ExprKind::Index: {
            const auto& ix = payload<IndexExpr>(e);
            return expr_leaves_lists(*ix.target, budget) && expr_leaves_lists(*ix.index, budget);
        }
        case ExprKind::Range: {
            const auto& r = payload<RangeExpr>(e);
            return expr_leaves_lists(*r.start, budget) && expr_leaves_lists(*r.end, budget);
        }
        default: return false;
    }
}

bool stmt_leaves_lists(const Stmt& s, int& budget) {
    if (--budget < 0) return false;
    switch (s.kind) {
        case StmtKind::Expression: return expr_leaves_lists(*payload<ExpressionStmt>(s).expr, budget);
        case StmtKind::Assignment: {
            const auto& a = payload<AssignmentStmt>(s);
            return a.target.kind == AssignTargetKind::Variable && expr_leaves_lists(*a.value, budget);
        }
        case StmtKind::Block:
            for (const Stmt& inner : payload<BlockStmt>(s).statements)
                if (!stmt_leaves_lists(inner, budget)) return false;
            return true;
        case StmtKind::If: {
            const auto& i = payload<IfStmt>(s);
            if (!expr_leaves_lists(*i.condition, budget) || !stmt_leaves_lists(*i.then_branch, budget)) return false;
            for (const auto& [condition, branch] : i.elif_branches)
                if (!expr_leaves_lists(condition, budget) || !stmt_leaves_lists(branch, budget)) return false;
            return !i.else_branch || stmt_leaves_lists(*i.else_branch, budget);
        }
        case StmtKind::While: {
            const auto& w = payload<WhileStmt>(s);
            return expr_leaves_lists(*w.condition, budget) && stmt_leaves_lists(*w.body, budget);
        }
        case StmtKind::Return: {
            const auto& r = payload<ReturnStmt>(s);
            return !r.value || expr_leaves_lists(*r.value, budget);
        }
        case StmtKind::Break:
        case StmtKind::Continue: return true;
        default: return false;
    }
}

// Lists shorter than this are copied before a loop over them without looking
// at the body: the copy costs less than the look.
constexpr size_t kLongList = 64;
constexpr int kBodyLookBudget = 256;

[[gnu::noinline]] EvalResult execute_for_in(Interpreter& interp, const Stmt& stmt) {
    const auto& s = payload<ForInStmt>(stmt);
    Value iterable = TRY(evaluate_expression(interp, *s.iterable));

    // The items are fixed before the first iteration: changes to a list inside
    // the loop do not change what is iterated.  Ranges and texts are walked
    // without building their list, which gives the same items (a text never
    // changes, and `iterable` holds it): a long text would otherwise cost a
    // value per character before the first run of the body.  A long list is
    // walked where it is when the body cannot change a list: nothing can
    // change it then, and `iterable` holds it.
    std::vector<Value> items;
    bool is_range = false;
    bool walk_list = false;
    int64_t range_start = 0, range_end = 0;
    switch (iterable.kind()) {
        case ValueKind::Daftar: {
            int budget = kBodyLookBudget;
            if (iterable.as_list().size() >= kLongList && stmt_leaves_lists(*s.body, budget)) {
                walk_list = true;
            } else {
                items = iterable.as_list();
            }
            break;
        }
        case ValueKind::Teks: break;
        case ValueKind::Kamus: {
            if (is_channel(iterable))
                if (auto channel_loop = runtime_hooks().channel_loop)
                    return channel_loop(interp, iterable, s.var_symbol, *s.body, stmt.span);
            std::vector<std::string> keys;
            keys.reserve(iterable.as_map().size());
            for (const auto& entry : iterable.as_map()) keys.push_back(entry.first);
            std::sort(keys.begin(), keys.end());
            items.reserve(keys.size());
            for (std::string& k : keys) items.push_back(Value::text(std::move(k)));
            break;
        }
        case ValueKind::Rentang: {
            RangeValue r = iterable.as_range();
            is_range = true;
            range_start = r.start;
            range_end = r.end;
            break;
        }
        default:
            return runtime_err(fmt::format("Tipe '{}' tidak dapat diiterasi pada perulangan 'untuk'",
                                           value_type_name(iterable)),
                               stmt.span);
    }

    EnvRef scope = Environment::create_child(interp.environment);
    Environment& loop_scope = *scope;
    ScopeSwap swap(interp, std::move(scope));
    Value loop_value;
    const LoopBody body(*s.body, loop_value);
    auto run_one = [&](Value item) -> Result<LoopStep, ControlFlow> {
        loop_scope.define(s.var_symbol, std::move(item), false);
        return loop_outcome(body.run(interp), loop_value, stmt.span);
    };
    if (is_range) {
        const bool up = range_start <= range_end;
        for (int64_t i = range_start;; up ? ++i : --i) {
            if (TRY(run_one(Value::number(static_cast<double>(i)))) == LoopStep::Stop) break;
            if (i == range_end) break;
        }
    } else if (iterable.is_text()) {
        std::string_view text = iterable.as_text();
        for (size_t i = 0; i < text.size();) {
            const size_t len = utf8_decode(text, i).length;
            Value item = Value::text(std::string_view(text).substr(i, len));
            i += len;
            if (TRY(run_one(std::move(item))) == LoopStep::Stop) break;
        }
    } else if (walk_list) {
        // By position, and the element read afresh each time: no reference
        // into the list is held while the body runs.
        const std::vector<Value>& live = iterable.as_list();
        for (size_t i = 0; i < live.size(); ++i)
            if (TRY(run_one(live[i])) == LoopStep::Stop) break;
    } else {
        for (Value& item : items)
            if (TRY(run_one(std::move(item))) == LoopStep::Stop) break;
    }
    return loop_value;
}

// --- errors and exits -------------------------------------------------------------

[[gnu::noinline]] EvalResult execute_try_catch(Interpreter& interp, const Stmt& stmt) {
    const auto& s = payload<TryCatchStmt>(stmt);
    EvalResult r = execute_statement(interp, *s.try_block);
    if (r.is_ok() || !r.error().is_error()) return r;
    EnvRef scope = Environment::create_child(interp.environment);
    scope->define(s.error_symbol, Value::text(r.error().pesan()), false);
    ScopeSwap swap(interp, std::move(scope));
    return execute_statement(interp, *s.catch_block);
}

[[gnu::noinline]] EvalResult execute_throw(Interpreter& interp, const Stmt& stmt) {
    Value v = TRY(evaluate_expression(interp, *payload<ThrowStmt>(stmt).expr));
    std::string message = TRY(value_to_display_checked(v, stmt.span));
    return runtime_err(std::move(message), stmt.span);
}

}  // namespace

[[gnu::noinline]] EvalResult execute_return(Interpreter& interp, const Stmt& stmt) {
    const auto& s = payload<ReturnStmt>(stmt);
    if (!s.value) return Err(ControlFlow::kembalikan(Value()));
    Value v = TRY(evaluate_expression_inline(interp, *s.value));
    return Err(ControlFlow::kembalikan(std::move(v)));
}

namespace {

[[gnu::noinline, gnu::cold]] EvalResult execute_volatile_write(Interpreter& interp, const Stmt& stmt) {
    const auto& write = payload<VolatileWriteStmt>(stmt);
    Value address = TRY(evaluate_expression(interp, *write.address));
    Value value = TRY(evaluate_expression(interp, *write.value));
    if (!address.is_number()) return runtime_err("Alamat memori volatil harus berupa angka pointer", stmt.span);
    return runtime_hooks().volatile_write(*interp.runtime, to_address(address.as_number()), value, stmt.span);
}

}  // namespace

[[gnu::noinline]] EvalResult execute_expression(Interpreter& interp, const Stmt& stmt) {
    return evaluate_expression_inline(interp, *payload<ExpressionStmt>(stmt).expr);
}

EvalResult execute_statement(Interpreter& interp, const Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::Expression: return execute_expression(interp, stmt);
        case StmtKind::VarDecl: return execute_var_decl(interp, stmt);
        case StmtKind::Assignment: return execute_assignment(interp, stmt);
        case StmtKind::Block: return execute_block(interp, payload<BlockStmt>(stmt).statements, stmt.span);
        case StmtKind::If: return execute_if(interp, stmt);
        case StmtKind::IfLet: return execute_if_let(interp, stmt);
        case StmtKind::While: return execute_while(interp, stmt);
        case StmtKind::ForIn: return execute_for_in(interp, stmt);
        case StmtKind::Loop: return execute_loop(interp, stmt);
        case StmtKind::DestructureDecl: return execute_destructure(interp, stmt);
        case StmtKind::FunctionDecl: return execute_function_decl(interp, stmt);
        case StmtKind::StructDecl: return execute_struct_decl(interp, stmt);
        case StmtKind::TraitDecl: return execute_trait_decl(interp, stmt);
        case StmtKind::ImplDecl: return execute_impl_decl(interp, stmt);
        case StmtKind::EnumDecl: return execute_enum_decl(interp, stmt);
        case StmtKind::Import: return execute_import(interp, stmt);
        case StmtKind::TryCatch: return execute_try_catch(interp, stmt);
        case StmtKind::Throw: return execute_throw(interp, stmt);
        case StmtKind::Return: return execute_return(interp, stmt);
        case StmtKind::ExternalBlock: return execute_external_block(interp, stmt);
        case StmtKind::VolatileWrite: return execute_volatile_write(interp, stmt);
        case StmtKind::Break: return Err(ControlFlow::berhenti());
        case StmtKind::Continue: return Err(ControlFlow::lanjut());
    }
    return Value();
}

}  // namespace tarvo
