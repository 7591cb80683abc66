// Construction and destruction of syntax-tree nodes.
//
// The factories fill the kind byte from the payload and intern the names the
// interpreter binds or looks up.  Destruction is iterative: a node's destructor
// moves its children onto a work list and drops them one by one after emptying
// each in turn, so the stack depth stays constant however deep the tree.
#include <atomic>
#include <type_traits>

#include "lang/ast.hpp"
#include "lang/ast_fields.hpp"

namespace tarvo {

// Each static_assert ties a variant's size to its kind enum: the last kind plus one must equal the
// number of alternatives, so the constructors' `Kind(data.index())` cast can never produce a value
// outside the enum, and adding an alternative without a kind fails to compile.
static_assert(std::variant_size_v<Expr::Data> == size_t(ExprKind::VolatileRead) + 1);
static_assert(std::variant_size_v<Stmt::Data> == size_t(StmtKind::Continue) + 1);
static_assert(std::variant_size_v<Pattern::Data> == size_t(PatternKind::EnumVariant) + 1);
// These spot checks confirm that the order matches in the middle of the lists too: the alternative
// at the `FunctionExpr` and `Break` indices must be exactly those payload types.
static_assert(std::is_same_v<std::variant_alternative_t<size_t(ExprKind::FunctionExpr), Expr::Data>,
                             FunctionExpr>);
static_assert(std::is_same_v<std::variant_alternative_t<size_t(StmtKind::Break), Stmt::Data>,
                             BreakStmt>);

namespace {

using namespace ast_fields;

// Children waiting to be emptied and dropped.
struct Worklist {
    // These are stacks of children that have been moved out of their parents. Patterns, assignment
    // targets, match arms and methods are never queued; they are emptied in place, and their
    // expression and statement children land here.
    std::vector<Expr> exprs;
    std::vector<Stmt> stmts;
};

// The overloads are declared ahead because `take` and `take_payload` call each other, so each
// needs the others visible wherever its definition sits.
template <typename P>
void take_payload(P& payload, Worklist& work);
template <typename T>
void take(std::unique_ptr<T>& child, Worklist& work);
template <typename T>
void take(std::vector<T>& list, Worklist& work);
template <typename A, typename B>
void take(std::pair<A, B>& pair, Worklist& work);
void take(FunctionBody& body, Worklist& work);

// Partial ordering prefers every more specific overload below, so only fields with no children
// reach this one, such as names, `optional<string>`, symbols, operators and spans.
template <typename T>
void take(T&, Worklist&) {}  // texts, scalars, spans, symbols: nothing to release

// A child expression or statement is moved whole onto the list rather than visited here. Moving it
// leaves behind a payload whose pointers are null and whose vectors are empty, so that moved-from
// child's own destructor later finds nothing to queue.
void take(Expr& e, Worklist& work) { work.exprs.push_back(std::move(e)); }
void take(Stmt& s, Worklist& work) { work.stmts.push_back(std::move(s)); }
// A pattern is emptied where it stands: its payload's fields go through `take`, so a literal
// pattern's boxed expression joins the expression stack.
void take(Pattern& p, Worklist& work) {
    std::visit([&](auto& payload) { take_payload(payload, work); }, p.data);
}
void take(AssignTarget& t, Worklist& work) {
    std::visit([&](auto& payload) { take_payload(payload, work); }, t.data);
}
// Match arms and struct methods have no variant; their own field rows are walked like a payload,
// so an arm's pattern and body, and a method's shared body, are reached.
void take(MatchArm& arm, Worklist& work) { take_payload(arm, work); }
void take(StructMethod& method, Worklist& work) { take_payload(method, work); }

template <typename T>
void take(std::unique_ptr<T>& child, Worklist& work) {
    // A null pointer means either an absent optional field (an else branch, an initializer, a
    // returned value) or a field already emptied; both are skipped.
    if (child) take(*child, work);
}

// As the sole owner, this node moves the statements out so they are released on the flat loop; the
// shared vector is left holding only emptied statements. When a function value still holds the
// body, nothing is touched, and that value's last release destroys the vector later.
void take(FunctionBody& body, Worklist& work) {
    // Another owner (a function value) still needs the statements.
    if (!body || body.use_count() != 1) return;
    // use_count() is a relaxed read: the fence orders the moves below after
    // the last reads of an owner that let go on another thread (a language
    // thread that has just finished running this body).
    std::atomic_thread_fence(std::memory_order_acquire);
    for (Stmt& s : *body) work.stmts.push_back(std::move(s));
}

template <typename T>
void take(std::vector<T>& list, Worklist& work) {
    // Elements are handled in place. In a `vector<Expr>` or `vector<Stmt>` each element is moved
    // to the work list, leaving moved-from shells that the vector frees without recursing.
    for (T& element : list) take(element, work);
}

template <typename A, typename B>
void take(std::pair<A, B>& pair, Worklist& work) {
    // The pairs are map entries (key, value) and elif branches (condition, statement); both halves
    // go through `take`.
    take(pair.first, work);
    take(pair.second, work);
}

template <typename P>
void take_payload(P& payload, Worklist& work) {
    // `take_payload` asks `for_each_row` for every field row of `P` and passes each field that
    // `is_node_span_row` does not mark to the matching `take` through its member pointer.
    for_each_row<P>([&](const auto& row) {
        using Row = std::decay_t<decltype(row)>;
        if constexpr (!is_node_span_row<Row>) take(payload.*row.member, work);
    });
}

// Empties `node` and every node below it, deepest last, with a flat loop.
template <typename Node>
void release_children(Node& node) {
    // Here is a trace with 10,000 nested groupings. The root's payload pushes its inner
    // expression. Each iteration pops one expression, pushes that expression's child, and then
    // destroys the popped, now empty expression, whose own `release_children` queues nothing. The
    // stack depth therefore stays at two frames however deep the chain is.
    Worklist work;
    std::visit([&](auto& payload) { take_payload(payload, work); }, node.data);
    while (!work.exprs.empty() || !work.stmts.empty()) {
        // Expressions are drained first, but the order only affects when a node is freed: every
        // pass removes one node and queues only nodes below it, so the loop ends.
        if (!work.exprs.empty()) {
            // The node is moved into a local before its payload is walked, because `take_payload`
            // pushes onto this same vector, and a reallocation would invalidate a reference to
            // `back()`.
            Expr e = std::move(work.exprs.back());
            work.exprs.pop_back();
            std::visit([&](auto& payload) { take_payload(payload, work); }, e.data);
        } else {
            Stmt s = std::move(work.stmts.back());
            work.stmts.pop_back();
            std::visit([&](auto& payload) { take_payload(payload, work); }, s.data);
        }
    }
}

// An empty optional becomes a null pointer, which the header documents as "absent" for that field.
template <typename T>
std::unique_ptr<T> box_optional(std::optional<T>& value) {
    return value ? std::make_unique<T>(std::move(*value)) : nullptr;
}

}  // namespace

// The symbols are kept in the order of `names`, so `symbols[i]` is always the interned form of
// `names[i]`.
std::vector<Symbol> intern_all(const std::vector<std::string>& names) {
    std::vector<Symbol> symbols;
    symbols.reserve(names.size());
    for (const std::string& name : names) symbols.push_back(intern(name));
    return symbols;
}

// A new body starts with a use count of one, so a node destroyed before any function value copies
// the body still releases its statements flatly.
FunctionBody make_body(std::vector<Stmt> statements) {
    return std::make_shared<std::vector<Stmt>>(std::move(statements));
}

std::unique_ptr<Expr> box(Expr expr) { return std::make_unique<Expr>(std::move(expr)); }
std::unique_ptr<Stmt> box(Stmt stmt) { return std::make_unique<Stmt>(std::move(stmt)); }

// ---------------------------------------------------------------- Expr

Expr::Expr() : kind(ExprKind::Nil), span{}, data(NilExpr{}) {}
// The kind is read from the parameter `data` before the member `data` is move-constructed from it;
// this works because `kind` is declared before `data`, and the static_asserts above make the cast
// exact.
Expr::Expr(Span span, Data data)
    : kind(ExprKind(data.index())), span(span), data(std::move(data)) {}
Expr::Expr(Expr&& other) noexcept
    : kind(other.kind), span(other.span), data(std::move(other.data)) {}

Expr& Expr::operator=(Expr&& other) noexcept {
    if (this != &other) {
        // `other` may live inside this node: keep the old contents alive until
        // the new ones are in place.
        Expr old(std::move(*this));
        // For example, take `e = std::move(*e.as<GroupingExpr>().inner)`. Here `old` owns the
        // grouping and its boxed inner, so `other` stays alive while its kind, span and payload
        // are copied in, and `old` frees the emptied grouping when this scope ends.
        kind = other.kind;
        span = other.span;
        data = std::move(other.data);
    }
    return *this;
}

// `release_children` empties every descendant first, so the implicit member destruction that
// follows only frees emptied payloads.
Expr::~Expr() { release_children(*this); }

Expr Expr::make_number(double value, Span span) { return Expr(span, NumberExpr{value}); }
Expr Expr::make_string(std::string value, Span span) {
    return Expr(span, StringExpr{std::move(value)});
}
Expr Expr::make_boolean(bool value, Span span) { return Expr(span, BooleanExpr{value}); }
Expr Expr::make_nil(Span span) { return Expr(span, NilExpr{}); }
Expr Expr::make_identifier(std::string name, Span span) {
    // The name is interned before it is moved into the payload; after the move `name` would be
    // empty.
    Symbol symbol = intern(name);
    return Expr(span, IdentifierExpr{std::move(name), symbol});
}
Expr Expr::make_this(Span span) { return Expr(span, ThisExpr{}); }
Expr Expr::make_binary(Expr left, BinaryOp op, Expr right, Span span) {
    return Expr(span, BinaryExpr{box(std::move(left)), op, box(std::move(right))});
}
Expr Expr::make_unary(UnaryOp op, Expr right, Span span) {
    return Expr(span, UnaryExpr{op, box(std::move(right))});
}
Expr Expr::make_grouping(Expr inner, Span span) {
    return Expr(span, GroupingExpr{box(std::move(inner))});
}
Expr Expr::make_array(std::vector<Expr> elements, Span span) {
    return Expr(span, ArrayExpr{std::move(elements)});
}
Expr Expr::make_map(std::vector<std::pair<Expr, Expr>> entries, Span span) {
    return Expr(span, MapExpr{std::move(entries)});
}
Expr Expr::make_index(Expr target, Expr index, Span span) {
    return Expr(span, IndexExpr{box(std::move(target)), box(std::move(index))});
}
Expr Expr::make_call(Expr callee, std::vector<Expr> arguments, Span span) {
    return Expr(span, CallExpr{box(std::move(callee)), std::move(arguments), false});
}
// The callee identifier takes the call's own span and is interned like any other identifier, while
// `builtin = true` makes the evaluator bypass any user definition of the same name.
Expr Expr::make_builtin_call(std::string_view name, std::vector<Expr> arguments, Span span) {
    return Expr(span, CallExpr{box(make_identifier(std::string(name), span)), std::move(arguments),
                               true});
}
Expr Expr::make_function(std::vector<std::string> params, std::vector<Stmt> body, Span span) {
    // The symbols are computed from `params` before `params` is moved into the payload.
    std::vector<Symbol> symbols = intern_all(params);
    return Expr(span,
                FunctionExpr{std::move(params), std::move(symbols), make_body(std::move(body))});
}
Expr Expr::make_range(Expr start, Expr end, Span span) {
    return Expr(span, RangeExpr{box(std::move(start)), box(std::move(end))});
}
Expr Expr::make_match(Expr target, std::vector<MatchArm> arms, Span span) {
    return Expr(span, MatchExpr{box(std::move(target)), std::move(arms)});
}
Expr Expr::make_try(Expr inner, Span span) { return Expr(span, TryExpr{box(std::move(inner))}); }
Expr Expr::make_await(Expr inner, Span span) {
    return Expr(span, AwaitExpr{box(std::move(inner))});
}
Expr Expr::make_volatile_read(Expr address, Span span) {
    return Expr(span, VolatileReadExpr{box(std::move(address))});
}

// ---------------------------------------------------------------- Pattern

Pattern::Pattern() : kind(PatternKind::Wildcard), span{}, data(WildcardPattern{}) {}
Pattern::Pattern(Span span, Data data)
    : kind(PatternKind(data.index())), span(span), data(std::move(data)) {}
Pattern::Pattern(Pattern&& other) noexcept
    : kind(other.kind), span(other.span), data(std::move(other.data)) {}

Pattern& Pattern::operator=(Pattern&& other) noexcept {
    // This follows the same rule as `Expr`: the assigned pattern may be owned by this one (for
    // example, through a literal's expression), so the old contents stay alive in `old` until the
    // copy is done.
    if (this != &other) {
        Pattern old(std::move(*this));
        kind = other.kind;
        span = other.span;
        data = std::move(other.data);
    }
    return *this;
}

// A pattern's only child is a literal expression, whose own destructor is flat.
Pattern::~Pattern() = default;

Pattern Pattern::make_wildcard(Span span) { return Pattern(span, WildcardPattern{}); }
Pattern Pattern::make_literal(Expr literal) {
    // The span is copied out before `literal` is moved, because the pattern's span is defined as
    // its literal's.
    Span span = literal.span;
    return Pattern(span, LiteralPattern{box(std::move(literal))});
}
Pattern Pattern::make_identifier(std::string name, Span span) {
    Symbol symbol = intern(name);
    return Pattern(span, IdentifierPattern{std::move(name), symbol});
}
Pattern Pattern::make_enum_variant(std::optional<std::string> enum_name, std::string variant_name,
                                   std::vector<std::string> bindings, Span span) {
    std::vector<Symbol> symbols = intern_all(bindings);
    return Pattern(span, EnumVariantPattern{std::move(enum_name), std::move(variant_name),
                                            std::move(bindings), std::move(symbols)});
}

// ---------------------------------------------------------------- records

AssignTarget AssignTarget::make_variable(std::string name) {
    // The name is interned before the move, as in the expression factory.
    Symbol symbol = intern(name);
    return AssignTarget{AssignTargetKind::Variable, VariableTarget{std::move(name), symbol}};
}

AssignTarget AssignTarget::make_index(Expr target, Expr index) {
    return AssignTarget{AssignTargetKind::Index,
                        IndexTarget{box(std::move(target)), box(std::move(index))}};
}

StructMethod StructMethod::make(std::string name, std::vector<std::string> params,
                                std::vector<Stmt> body, Span span) {
    std::vector<Symbol> symbols = intern_all(params);
    return StructMethod{std::move(name), std::move(params), std::move(symbols),
                        make_body(std::move(body)), span};
}

// ---------------------------------------------------------------- Stmt

Stmt::Stmt() : kind(StmtKind::Break), span{}, data(BreakStmt{}) {}
Stmt::Stmt(Span span, Data data)
    : kind(StmtKind(data.index())), span(span), data(std::move(data)) {}
Stmt::Stmt(Stmt&& other) noexcept
    : kind(other.kind), span(other.span), data(std::move(other.data)) {}

Stmt& Stmt::operator=(Stmt&& other) noexcept {
    if (this != &other) {
        Stmt old(std::move(*this));
        kind = other.kind;
        span = other.span;
        data = std::move(other.data);
    }
    return *this;
}

Stmt::~Stmt() { release_children(*this); }

Stmt Stmt::make_expression(Expr expr) {
    // The span is copied before `expr` is moved into the box; it is the statement's only position
    // and duplicates the expression's.
    Span span = expr.span;
    return Stmt(span, ExpressionStmt{box(std::move(expr))});
}
Stmt Stmt::make_var_decl(std::string name, bool is_const, std::optional<Expr> initializer,
                         Span span) {
    Symbol symbol = intern(name);
    // A missing initializer leaves the field null, meaning no `=` was written.
    return Stmt(span, VarDeclStmt{std::move(name), symbol, is_const, box_optional(initializer)});
}
Stmt Stmt::make_assignment(AssignTarget target, AssignOp op, Expr value, Span span) {
    return Stmt(span, AssignmentStmt{std::move(target), op, box(std::move(value))});
}
Stmt Stmt::make_block(std::vector<Stmt> statements, Span span) {
    return Stmt(span, BlockStmt{std::move(statements)});
}
Stmt Stmt::make_if(Expr condition, Stmt then_branch,
                   std::vector<std::pair<Expr, Stmt>> elif_branches,
                   std::optional<Stmt> else_branch, Span span) {
    // The elif pairs keep source order, and an absent else branch becomes null.
    return Stmt(span, IfStmt{box(std::move(condition)), box(std::move(then_branch)),
                             std::move(elif_branches), box_optional(else_branch)});
}
Stmt Stmt::make_if_let(Pattern pattern, Expr value, Stmt then_branch,
                       std::optional<Stmt> else_branch, Span span) {
    return Stmt(span, IfLetStmt{std::move(pattern), box(std::move(value)),
                                box(std::move(then_branch)), box_optional(else_branch)});
}
Stmt Stmt::make_while(Expr condition, Stmt body, Span span) {
    return Stmt(span, WhileStmt{box(std::move(condition)), box(std::move(body))});
}
Stmt Stmt::make_for_in(std::string var_name, Expr iterable, Stmt body, Span span) {
    // The loop variable is interned before `var_name` is moved into the payload.
    Symbol symbol = intern(var_name);
    return Stmt(span, ForInStmt{std::move(var_name), symbol, box(std::move(iterable)),
                                box(std::move(body))});
}
Stmt Stmt::make_loop(Stmt body, Span span) { return Stmt(span, LoopStmt{box(std::move(body))}); }
Stmt Stmt::make_destructure_decl(std::vector<std::string> names, Expr initializer, bool is_const,
                                 Span span) {
    std::vector<Symbol> symbols = intern_all(names);
    return Stmt(span, DestructureDeclStmt{std::move(names), std::move(symbols),
                                          box(std::move(initializer)), is_const});
}
Stmt Stmt::make_function_decl(std::string name, std::vector<std::string> params,
                              std::vector<Stmt> body, std::vector<Attribute> attributes,
                              Span span) {
    // Both the function name and its parameters are interned before their strings are moved into
    // the declaration.
    Symbol symbol = intern(name);
    std::vector<Symbol> param_symbols = intern_all(params);
    return Stmt(span, FunctionDeclStmt{std::move(name), symbol, std::move(params),
                                       std::move(param_symbols), make_body(std::move(body)),
                                       std::move(attributes)});
}
Stmt Stmt::make_struct_decl(std::string name, std::vector<std::string> fields,
                            std::vector<StructMethod> methods, std::vector<Attribute> attributes,
                            Span span) {
    return Stmt(span, StructDeclStmt{std::move(name), std::move(fields), std::move(methods),
                                     std::move(attributes)});
}
Stmt Stmt::make_trait_decl(std::string name, std::vector<TraitMethodSignature> methods, Span span) {
    return Stmt(span, TraitDeclStmt{std::move(name), std::move(methods)});
}
Stmt Stmt::make_impl_decl(std::optional<std::string> trait_name, std::string target_name,
                          std::vector<StructMethod> methods, Span span) {
    return Stmt(span,
                ImplDeclStmt{std::move(trait_name), std::move(target_name), std::move(methods)});
}
Stmt Stmt::make_enum_decl(std::string name, std::vector<EnumVariantDecl> variants,
                          std::vector<Attribute> attributes, Span span) {
    return Stmt(span, EnumDeclStmt{std::move(name), std::move(variants), std::move(attributes)});
}
// The header's default is `alias_written = true`; only the parser's default alias for a bare name
// passes false.
Stmt Stmt::make_import(std::string path, std::optional<std::string> alias, Span span, bool alias_written) {
    return Stmt(span, ImportStmt{std::move(path), std::move(alias), alias_written});
}
Stmt Stmt::make_try_catch(Stmt try_block, std::string error_var, Stmt catch_block, Span span) {
    // The catch variable is interned before it is moved, so `error_symbol` matches `error_var`.
    Symbol symbol = intern(error_var);
    return Stmt(span, TryCatchStmt{box(std::move(try_block)), std::move(error_var), symbol,
                                   box(std::move(catch_block))});
}
Stmt Stmt::make_throw(Expr expr, Span span) { return Stmt(span, ThrowStmt{box(std::move(expr))}); }
Stmt Stmt::make_return(std::optional<Expr> value, Span span) {
    // A bare `kembalikan` leaves `value` null.
    return Stmt(span, ReturnStmt{box_optional(value)});
}
Stmt Stmt::make_external_block(std::string abi, std::vector<ExternalFunctionDecl> functions,
                               Span span) {
    return Stmt(span, ExternalBlockStmt{std::move(abi), std::move(functions)});
}
Stmt Stmt::make_volatile_write(Expr address, Expr value, Span span) {
    return Stmt(span, VolatileWriteStmt{box(std::move(address)), box(std::move(value))});
}
Stmt Stmt::make_break(Span span) { return Stmt(span, BreakStmt{}); }
Stmt Stmt::make_continue(Span span) { return Stmt(span, ContinueStmt{}); }

}  // namespace tarvo
