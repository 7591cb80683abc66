// Pieces the interpreter's own files share and nobody else needs: the interned
// names the evaluator looks for, the declaration statements, and a small
// argument buffer that keeps ordinary calls off the heap.
#pragma once

#include <cstddef>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "lang/intrinsics.hpp"
#include "runtime/interpreter.hpp"

namespace tarvo {

// Names compared on hot paths, interned once per process.
struct KnownSymbols {
    Symbol ini = intern("ini");
    Symbol gabung_utas = intern("gabung_utas");
    Symbol impor_header_c = intern("impor_header_c");
    Symbol urai_header_c = intern("urai_header_c");
    Symbol mutex_buka = intern("mutex_buka");

    // The calls that the parser's lowerings make (lang/intrinsics.hpp), one
    // field each, named as in that list: `cek_guard_cocok`, `daftar_tunda` ...
#define TARVO_KNOWN_INTRINSIC_Operator(id, text)
#define TARVO_KNOWN_INTRINSIC_Call(id, text) Symbol id = intern(text);
#define TARVO_KNOWN_INTRINSIC_Name(id, text)
#define TARVO_KNOWN_INTRINSIC(id, text, role) TARVO_KNOWN_INTRINSIC_##role(id, text)
    TARVO_LOWERED_INTRINSICS(TARVO_KNOWN_INTRINSIC)
#undef TARVO_KNOWN_INTRINSIC
#undef TARVO_KNOWN_INTRINSIC_Name
#undef TARVO_KNOWN_INTRINSIC_Call
#undef TARVO_KNOWN_INTRINSIC_Operator
};
const KnownSymbols& known_symbols();

// The number of a number literal or of a variable bound to a number; false
// for every other operand.  Reading a variable has no effect, so a caller may
// fall back to evaluating the operand in full.
inline bool quick_number(Interpreter& interp, const Expr& e, double& out) {
    if (e.kind == ExprKind::Number) {
        out = std::get_if<NumberExpr>(&e.data)->value;
        return true;
    }
    if (e.kind == ExprKind::Identifier) {
        const Value* v = interp.environment->lookup(std::get_if<IdentifierExpr>(&e.data)->symbol);
        if (v && v->is_number()) {
            out = v->as_number();
            return true;
        }
    }
    return false;
}

// The truth of a comparison of two numbers read by quick_number, the usual
// loop and branch condition, decided without making a boolean value;
// nothing for any other condition.  Inline, so that a statement that tests
// a condition saves the call.
inline std::optional<bool> quick_condition(Interpreter& interp, const Expr& expr) {
    if (expr.kind != ExprKind::Binary) return std::nullopt;
    const auto& b = *std::get_if<BinaryExpr>(&expr.data);
    if (b.op < BinaryOp::Less || b.op > BinaryOp::GreaterEqual) return std::nullopt;
    double l, r;
    if (!quick_number(interp, *b.left, l) || !quick_number(interp, *b.right, r)) return std::nullopt;
    switch (b.op) {
        case BinaryOp::Less: return l < r;
        case BinaryOp::LessEqual: return l <= r;
        case BinaryOp::Greater: return l > r;
        default: return l >= r;
    }
}

// The most frequent kinds of expression, evaluated by eval_expr.cpp.
EvalResult evaluate_identifier(Interpreter& interp, const Expr& expr);
// Drops the texts of literals that this thread keeps (eval_expr.cpp); its
// last interpreter does when it ends.
void forget_literal_texts() noexcept;
EvalResult evaluate_binary(Interpreter& interp, const Expr& expr);
EvalResult evaluate_call(Interpreter& interp, const Expr& expr);

// evaluate_expression with the most frequent kinds dispatched inline: the
// interpreter's hot paths (operands, arguments, returned values) save a call
// per expression this way.
[[gnu::always_inline]] inline EvalResult evaluate_expression_inline(Interpreter& interp, const Expr& expr) {
    switch (expr.kind) {
        case ExprKind::Number: return Value::number(std::get_if<NumberExpr>(&expr.data)->value);
        case ExprKind::Identifier: return evaluate_identifier(interp, expr);
        case ExprKind::Binary: return evaluate_binary(interp, expr);
        case ExprKind::Call: return evaluate_call(interp, expr);
        default: return evaluate_expression(interp, expr);
    }
}

// The most frequent kinds of statement, executed by exec_stmt.cpp.
EvalResult execute_expression(Interpreter& interp, const Stmt& stmt);
EvalResult execute_var_decl(Interpreter& interp, const Stmt& stmt);
EvalResult execute_assignment(Interpreter& interp, const Stmt& stmt);
EvalResult execute_if(Interpreter& interp, const Stmt& stmt);
EvalResult execute_return(Interpreter& interp, const Stmt& stmt);

// The `kembalikan` that is the whole of an if statement's branch when it
// returns nothing, a variable or a number (`jika n < 2 { kembalikan n }`).
// Such a branch binds nothing and runs nothing that could note a name or a
// borrow in a block's frame: it needs neither scope nor frame (execute_if
// runs the same shape so).  Null for any other branch.
inline const Stmt* lone_plain_return(const Stmt& branch) {
    if (branch.kind != StmtKind::Block) return nullptr;
    const std::vector<Stmt>& statements = std::get_if<BlockStmt>(&branch.data)->statements;
    if (statements.size() != 1 || statements.front().kind != StmtKind::Return) return nullptr;
    const Expr* value = std::get_if<ReturnStmt>(&statements.front().data)->value.get();
    if (value && value->kind != ExprKind::Identifier && value->kind != ExprKind::Number) return nullptr;
    return &statements.front();
}

// execute_statement with the most frequent kinds dispatched inline, for the
// loops that run statements (blocks, function bodies, loop bodies).
inline EvalResult execute_statement_inline(Interpreter& interp, const Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::Expression: return execute_expression(interp, stmt);
        case StmtKind::VarDecl: return execute_var_decl(interp, stmt);
        case StmtKind::Assignment: return execute_assignment(interp, stmt);
        case StmtKind::If: return execute_if(interp, stmt);
        case StmtKind::Return: return execute_return(interp, stmt);
        case StmtKind::Block: return execute_block(interp, std::get_if<BlockStmt>(&stmt.data)->statements, stmt.span);
        default: return execute_statement(interp, stmt);
    }
}

// Whether running these statements can bind a name in the block's own
// scope (interpreter.cpp).
bool block_binds_names(const std::vector<Stmt>& statements);
// A block whose statements bind no name (block_binds_names is false): run in
// the enclosing scope, as execute_block runs such a block.
EvalResult execute_block_in_place(Interpreter& interp, const std::vector<Stmt>& statements);

// The truth of a condition (value_is_truthy of its value).
Result<bool, ControlFlow> evaluate_condition(Interpreter& interp, const Expr& expr);

// Makes an instance of the struct definition `definition` from `args` (call.cpp).
EvalResult call_struct_definition(Interpreter& interp, const Value& definition, std::span<const Value> args,
                                  Span span);

// Calls the user function `callee` with the values of `arguments`, evaluated
// here: the common road of a call expression, without an argument list.
EvalResult call_function_with_arguments(Interpreter& interp, const Value& callee, const std::vector<Expr>& arguments,
                                        Span span);

// Declarations (declarations.cpp).
EvalResult execute_function_decl(Interpreter& interp, const Stmt& stmt);
EvalResult execute_trait_decl(Interpreter& interp, const Stmt& stmt);
EvalResult execute_impl_decl(Interpreter& interp, const Stmt& stmt);
EvalResult execute_enum_decl(Interpreter& interp, const Stmt& stmt);
EvalResult execute_struct_decl(Interpreter& interp, const Stmt& stmt);
EvalResult execute_external_block(Interpreter& interp, const Stmt& stmt);

// The `impor` statement (imports.cpp).
EvalResult execute_import(Interpreter& interp, const Stmt& stmt);

// The evaluated arguments of one call: up to kInline values live inside the
// buffer, more spill to the heap.
class ArgBuffer {
public:
    static constexpr size_t kInline = 6;
    ArgBuffer() = default;
    ArgBuffer(const ArgBuffer&) = delete;
    ArgBuffer& operator=(const ArgBuffer&) = delete;
    ~ArgBuffer() {
        Value* d = data();
        for (size_t i = 0; i < size_; ++i) d[i].~Value();
        if (heap_) ::operator delete(heap_);
    }

    void reserve(size_t n) {
        if (n <= capacity()) return;
        auto* fresh = static_cast<Value*>(::operator new(n * sizeof(Value)));
        Value* old = data();
        for (size_t i = 0; i < size_; ++i) {
            new (&fresh[i]) Value(std::move(old[i]));
            old[i].~Value();
        }
        if (heap_) ::operator delete(heap_);
        heap_ = fresh;
        heap_capacity_ = n;
    }
    void push_back(Value&& v) {
        if (size_ == capacity()) reserve(size_ * 2 + 4);
        new (&data()[size_]) Value(std::move(v));
        ++size_;
    }
    void push_back(const Value& v) {
        if (size_ == capacity()) reserve(size_ * 2 + 4);
        new (&data()[size_]) Value(v);
        ++size_;
    }
    size_t size() const noexcept { return size_; }
    std::span<const Value> span() const noexcept { return {data(), size_}; }

private:
    Value* data() noexcept { return heap_ ? heap_ : std::launder(reinterpret_cast<Value*>(inline_)); }
    const Value* data() const noexcept {
        return heap_ ? heap_ : std::launder(reinterpret_cast<const Value*>(inline_));
    }
    size_t capacity() const noexcept { return heap_ ? heap_capacity_ : kInline; }

    alignas(Value) unsigned char inline_[kInline * sizeof(Value)];
    Value* heap_ = nullptr;
    size_t heap_capacity_ = 0;
    size_t size_ = 0;
};

}  // namespace tarvo
