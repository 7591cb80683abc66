// The syntax tree: the one thing the front end hands to the rest of the system.
//
// `Program` holds statements (`Stmt`), statements hold expressions (`Expr`) and
// patterns (`Pattern`), and declarations hold the small records further down.
// Each of `Stmt`, `Expr`, `Pattern` and `AssignTarget` is a node with a kind byte
// (for a fast `switch`), a span and a `std::variant` payload whose alternative
// index always equals the kind; `as<T>()` reaches the payload.  Variants, fields
// and their order follow the tree dump (ast_dump.cpp), which prints them by name.
//
// Ownership: every node owns its children outright (`std::unique_ptr` for one
// child, vectors for lists), with one deliberate exception, function bodies (see
// `FunctionBody`).  Single expression fields of statements and patterns are held
// through `std::unique_ptr` as well, so that a `Stmt` stays small; such a pointer
// is never null unless the field is optional, which its comment says.
//
// Hidden fields, absent from the dump: `CallExpr::builtin` (compared and copied)
// and the interned `Symbol`s beside the names the interpreter binds or looks up
// (copied, never compared: the text is the truth, the symbol a cache of it).
//
// Destroying a node never recurses: the destructors move children onto a work
// list (ast.cpp), so even a tree far deeper than the parser allows goes away on
// a small stack.  The dump, equality and copy recurse and rely on the parser's
// nesting cap (see ast_fields.hpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/intern.hpp"
#include "lang/span.hpp"

namespace tarvo {

struct Expr;
struct Stmt;
struct MatchArm;

enum class BinaryOp : uint8_t {
    Add, Subtract, Multiply, Divide, Modulo, Power,
    Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
    And, Or,
};

enum class UnaryOp : uint8_t { Negate, Not };

enum class AssignOp : uint8_t { Assign, PlusAssign, MinusAssign, StarAssign, SlashAssign };

// A function body (of `FunctionDecl`, `FunctionExpr` and `StructMethod`) is
// shared: a run-time function value keeps the body alive by holding this
// pointer, so creating a closure costs a reference count, not a deep copy of
// the statements.  Nothing ever mutates a body once the parser has built it.
// The tree operations still treat it as an owned list: the copy makes a new
// vector, equality compares contents and the dump prints the statements.
using FunctionBody = std::shared_ptr<std::vector<Stmt>>;

// Interns every name of a list, in order (the `*_symbols` fields below).
std::vector<Symbol> intern_all(const std::vector<std::string>& names);

// ---------------------------------------------------------------- expressions

// A guess that the evaluator keeps in a node about where its last lookup
// found what it named (the slot of a field, or the method, in the definition
// of the instance met there last, together with that definition's shape), which
// it checks before it uses it.  Syntax trees are shared by threads, so the
// guess is a relaxed atomic: a guess that another thread changed is only a
// miss.  A copy of a tree starts without guesses.
class LookupHint {
public:
    LookupHint() noexcept = default;
    LookupHint(const LookupHint&) noexcept {}
    LookupHint& operator=(const LookupHint&) noexcept { return *this; }
    uint64_t get() const noexcept { return value_.load(std::memory_order_relaxed); }
    void set(uint64_t v) const noexcept { value_.store(v, std::memory_order_relaxed); }

private:
    mutable std::atomic<uint64_t> value_{0};
};

struct NumberExpr { double value = 0; };
struct StringExpr {
    std::string value;
    // Where `objek.nama` last found the field `nama`, or `objek.nama(...)`
    // the method (runtime/index.cpp, runtime/eval_expr.cpp).
    LookupHint field_hint;
};
struct BooleanExpr { bool value = false; };
struct NilExpr {};
struct IdentifierExpr {
    std::string name;
    Symbol symbol = kNoSymbol;
};
struct ThisExpr {};
struct BinaryExpr {
    std::unique_ptr<Expr> left;
    BinaryOp op = BinaryOp::Add;
    std::unique_ptr<Expr> right;
};
struct UnaryExpr {
    UnaryOp op = UnaryOp::Negate;
    std::unique_ptr<Expr> right;
};
struct GroupingExpr { std::unique_ptr<Expr> inner; };
struct ArrayExpr { std::vector<Expr> elements; };
struct MapExpr { std::vector<std::pair<Expr, Expr>> entries; };  // source order
struct IndexExpr {
    std::unique_ptr<Expr> target;
    std::unique_ptr<Expr> index;
};
struct CallExpr {
    std::unique_ptr<Expr> callee;
    std::vector<Expr> arguments;
    // Set on the calls the parser's lowerings make: the callee names a builtin,
    // which is called whatever the program has defined under that name.
    bool builtin = false;
};
struct FunctionExpr {
    std::vector<std::string> params;
    std::vector<Symbol> param_symbols;
    FunctionBody body;
};
struct RangeExpr {
    std::unique_ptr<Expr> start;
    std::unique_ptr<Expr> end;
};
struct MatchExpr {
    std::unique_ptr<Expr> target;
    std::vector<MatchArm> arms;
};
struct TryExpr { std::unique_ptr<Expr> inner; };
struct AwaitExpr { std::unique_ptr<Expr> inner; };
struct VolatileReadExpr { std::unique_ptr<Expr> address; };

enum class ExprKind : uint8_t {
    Number, String, Boolean, Nil, Identifier, This, Binary, Unary, Grouping, Array,
    Map, Index, Call, FunctionExpr, Range, Match, Try, Await, VolatileRead,
};

struct Expr {
    using Data = std::variant<NumberExpr, StringExpr, BooleanExpr, NilExpr, IdentifierExpr,
                              ThisExpr, BinaryExpr, UnaryExpr, GroupingExpr, ArrayExpr, MapExpr,
                              IndexExpr, CallExpr, FunctionExpr, RangeExpr, MatchExpr, TryExpr,
                              AwaitExpr, VolatileReadExpr>;

    ExprKind kind;
    Span span;
    Data data;

    // A default-made expression is `Nil` at no position: a slot to be filled.
    Expr();
    Expr(Span span, Data data);
    Expr(Expr&&) noexcept;
    Expr& operator=(Expr&&) noexcept;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    ~Expr();

    template <typename T> T& as() { return std::get<T>(data); }
    template <typename T> const T& as() const { return std::get<T>(data); }

    static Expr make_number(double value, Span span);
    static Expr make_string(std::string value, Span span);
    static Expr make_boolean(bool value, Span span);
    static Expr make_nil(Span span);
    static Expr make_identifier(std::string name, Span span);
    static Expr make_this(Span span);
    static Expr make_binary(Expr left, BinaryOp op, Expr right, Span span);
    static Expr make_unary(UnaryOp op, Expr right, Span span);
    static Expr make_grouping(Expr inner, Span span);
    static Expr make_array(std::vector<Expr> elements, Span span);
    static Expr make_map(std::vector<std::pair<Expr, Expr>> entries, Span span);
    static Expr make_index(Expr target, Expr index, Span span);
    static Expr make_call(Expr callee, std::vector<Expr> arguments, Span span);
    // A lowering's call of the builtin `name`: an `Identifier` callee at `span`
    // and `builtin` set.
    static Expr make_builtin_call(std::string_view name, std::vector<Expr> arguments, Span span);
    static Expr make_function(std::vector<std::string> params, std::vector<Stmt> body, Span span);
    static Expr make_range(Expr start, Expr end, Span span);
    static Expr make_match(Expr target, std::vector<MatchArm> arms, Span span);
    static Expr make_try(Expr inner, Span span);
    static Expr make_await(Expr inner, Span span);
    static Expr make_volatile_read(Expr address, Span span);
};

// Moves an expression onto the heap, for the owned fields.
std::unique_ptr<Expr> box(Expr expr);

// ---------------------------------------------------------------- patterns

struct WildcardPattern {};
// Holds a `Number`, `String`, `Boolean` or `Nil` expression; the pattern's own
// span is that expression's.
struct LiteralPattern { std::unique_ptr<Expr> value; };
struct IdentifierPattern {
    std::string name;
    Symbol symbol = kNoSymbol;
};
struct EnumVariantPattern {
    std::optional<std::string> enum_name;
    std::string variant_name;
    std::vector<std::string> bindings;
    std::vector<Symbol> binding_symbols;
};

enum class PatternKind : uint8_t { Wildcard, Literal, Identifier, EnumVariant };

struct Pattern {
    using Data =
        std::variant<WildcardPattern, LiteralPattern, IdentifierPattern, EnumVariantPattern>;

    PatternKind kind;
    Span span;
    Data data;

    // A default-made pattern is a `Wildcard` at no position: a slot to be filled.
    Pattern();
    Pattern(Span span, Data data);
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    ~Pattern();

    template <typename T> T& as() { return std::get<T>(data); }
    template <typename T> const T& as() const { return std::get<T>(data); }

    static Pattern make_wildcard(Span span);
    static Pattern make_literal(Expr literal);
    static Pattern make_identifier(std::string name, Span span);
    static Pattern make_enum_variant(std::optional<std::string> enum_name, std::string variant_name,
                                     std::vector<std::string> bindings, Span span);
};

// ---------------------------------------------------------------- records

// The left side of an assignment; it has no span of its own.
struct VariableTarget {
    std::string name;
    Symbol symbol = kNoSymbol;
};
struct IndexTarget {
    std::unique_ptr<Expr> target;
    std::unique_ptr<Expr> index;
};

enum class AssignTargetKind : uint8_t { Variable, Index };

struct AssignTarget {
    using Data = std::variant<VariableTarget, IndexTarget>;

    AssignTargetKind kind = AssignTargetKind::Variable;
    Data data;

    template <typename T> T& as() { return std::get<T>(data); }
    template <typename T> const T& as() const { return std::get<T>(data); }

    static AssignTarget make_variable(std::string name);
    static AssignTarget make_index(Expr target, Expr index);
};

struct MatchArm {
    Pattern pattern;
    Expr body;
    Span span;
};

struct StructMethod {
    std::string name;
    std::vector<std::string> params;
    std::vector<Symbol> param_symbols;
    FunctionBody body;
    Span span;

    static StructMethod make(std::string name, std::vector<std::string> params,
                             std::vector<Stmt> body, Span span);
};

struct TraitMethodSignature {
    std::string name;
    std::vector<std::string> params;
    Span span;
};

struct EnumVariantDecl {
    std::string name;
    uint64_t fields_count = 0;
    Span span;
};

struct ExternalFunctionDecl {
    std::string name;
    std::vector<std::string> params;
    std::optional<std::string> return_type;
    Span span;
};

struct Attribute {
    std::string name;
    std::vector<std::string> arguments;
    Span span;
};

// ---------------------------------------------------------------- statements

// An expression used as a statement; the statement's span is a copy of the
// expression's, for error positions only (it is neither dumped nor compared).
struct ExpressionStmt { std::unique_ptr<Expr> expr; };
struct VarDeclStmt {
    std::string name;
    Symbol symbol = kNoSymbol;
    bool is_const = false;
    std::unique_ptr<Expr> initializer;  // null when no "=" was written
};
struct AssignmentStmt {
    AssignTarget target;
    AssignOp op = AssignOp::Assign;
    std::unique_ptr<Expr> value;
};
struct BlockStmt { std::vector<Stmt> statements; };
struct IfStmt {
    std::unique_ptr<Expr> condition;
    std::unique_ptr<Stmt> then_branch;
    std::vector<std::pair<Expr, Stmt>> elif_branches;
    std::unique_ptr<Stmt> else_branch;  // null when absent
};
struct IfLetStmt {
    Pattern pattern;
    std::unique_ptr<Expr> value;
    std::unique_ptr<Stmt> then_branch;
    std::unique_ptr<Stmt> else_branch;  // null when absent
};
struct WhileStmt {
    std::unique_ptr<Expr> condition;
    std::unique_ptr<Stmt> body;
};
struct ForInStmt {
    std::string var_name;
    Symbol var_symbol = kNoSymbol;
    std::unique_ptr<Expr> iterable;
    std::unique_ptr<Stmt> body;
};
struct LoopStmt { std::unique_ptr<Stmt> body; };
struct DestructureDeclStmt {
    std::vector<std::string> names;
    std::vector<Symbol> name_symbols;
    std::unique_ptr<Expr> initializer;
    bool is_const = false;
};
struct FunctionDeclStmt {
    std::string name;
    Symbol symbol = kNoSymbol;
    std::vector<std::string> params;
    std::vector<Symbol> param_symbols;
    FunctionBody body;
    std::vector<Attribute> attributes;
};
struct StructDeclStmt {
    std::string name;
    std::vector<std::string> fields;
    std::vector<StructMethod> methods;
    std::vector<Attribute> attributes;
};
struct TraitDeclStmt {
    std::string name;
    std::vector<TraitMethodSignature> methods;
};
struct ImplDeclStmt {
    std::optional<std::string> trait_name;
    std::string target_name;
    std::vector<StructMethod> methods;
};
struct EnumDeclStmt {
    std::string name;
    std::vector<EnumVariantDecl> variants;
    std::vector<Attribute> attributes;
};
struct ImportStmt {
    std::string path;
    std::optional<std::string> alias;
    // Whether the alias was written with `sebagai` (rather than given by the
    // parser as the default alias of a bare name).  A file module imported by
    // a bare name binds its names directly into the importing scope.
    bool alias_written = false;
};
struct TryCatchStmt {
    std::unique_ptr<Stmt> try_block;
    std::string error_var;
    Symbol error_symbol = kNoSymbol;
    std::unique_ptr<Stmt> catch_block;
};
struct ThrowStmt { std::unique_ptr<Expr> expr; };
struct ReturnStmt { std::unique_ptr<Expr> value; };  // null for a bare `kembalikan`
struct ExternalBlockStmt {
    std::string abi;
    std::vector<ExternalFunctionDecl> functions;
};
struct VolatileWriteStmt {
    std::unique_ptr<Expr> address;
    std::unique_ptr<Expr> value;
};
struct BreakStmt {};
struct ContinueStmt {};

enum class StmtKind : uint8_t {
    Expression, VarDecl, Assignment, Block, If, IfLet, While, ForIn, Loop, DestructureDecl,
    FunctionDecl, StructDecl, TraitDecl, ImplDecl, EnumDecl, Import, TryCatch, Throw, Return,
    ExternalBlock, VolatileWrite, Break, Continue,
};

struct Stmt {
    using Data = std::variant<ExpressionStmt, VarDeclStmt, AssignmentStmt, BlockStmt, IfStmt,
                              IfLetStmt, WhileStmt, ForInStmt, LoopStmt, DestructureDeclStmt,
                              FunctionDeclStmt, StructDeclStmt, TraitDeclStmt, ImplDeclStmt,
                              EnumDeclStmt, ImportStmt, TryCatchStmt, ThrowStmt, ReturnStmt,
                              ExternalBlockStmt, VolatileWriteStmt, BreakStmt, ContinueStmt>;

    StmtKind kind;
    Span span;
    Data data;

    // A default-made statement is `Break` at no position: a slot to be filled.
    Stmt();
    Stmt(Span span, Data data);
    Stmt(Stmt&&) noexcept;
    Stmt& operator=(Stmt&&) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt();

    template <typename T> T& as() { return std::get<T>(data); }
    template <typename T> const T& as() const { return std::get<T>(data); }

    static Stmt make_expression(Expr expr);
    static Stmt make_var_decl(std::string name, bool is_const, std::optional<Expr> initializer,
                              Span span);
    static Stmt make_assignment(AssignTarget target, AssignOp op, Expr value, Span span);
    static Stmt make_block(std::vector<Stmt> statements, Span span);
    static Stmt make_if(Expr condition, Stmt then_branch,
                        std::vector<std::pair<Expr, Stmt>> elif_branches,
                        std::optional<Stmt> else_branch, Span span);
    static Stmt make_if_let(Pattern pattern, Expr value, Stmt then_branch,
                            std::optional<Stmt> else_branch, Span span);
    static Stmt make_while(Expr condition, Stmt body, Span span);
    static Stmt make_for_in(std::string var_name, Expr iterable, Stmt body, Span span);
    static Stmt make_loop(Stmt body, Span span);
    static Stmt make_destructure_decl(std::vector<std::string> names, Expr initializer,
                                      bool is_const, Span span);
    static Stmt make_function_decl(std::string name, std::vector<std::string> params,
                                   std::vector<Stmt> body, std::vector<Attribute> attributes,
                                   Span span);
    static Stmt make_struct_decl(std::string name, std::vector<std::string> fields,
                                 std::vector<StructMethod> methods,
                                 std::vector<Attribute> attributes, Span span);
    static Stmt make_trait_decl(std::string name, std::vector<TraitMethodSignature> methods,
                                Span span);
    static Stmt make_impl_decl(std::optional<std::string> trait_name, std::string target_name,
                               std::vector<StructMethod> methods, Span span);
    static Stmt make_enum_decl(std::string name, std::vector<EnumVariantDecl> variants,
                               std::vector<Attribute> attributes, Span span);
    static Stmt make_import(std::string path, std::optional<std::string> alias, Span span,
                            bool alias_written = true);
    static Stmt make_try_catch(Stmt try_block, std::string error_var, Stmt catch_block, Span span);
    static Stmt make_throw(Expr expr, Span span);
    static Stmt make_return(std::optional<Expr> value, Span span);
    static Stmt make_external_block(std::string abi, std::vector<ExternalFunctionDecl> functions,
                                    Span span);
    static Stmt make_volatile_write(Expr address, Expr value, Span span);
    static Stmt make_break(Span span);
    static Stmt make_continue(Span span);
};

// Moves a statement onto the heap, for the owned fields.
std::unique_ptr<Stmt> box(Stmt stmt);

// Wraps a freshly built statement list as a shareable function body.
FunctionBody make_body(std::vector<Stmt> statements);

struct Program {
    std::vector<Stmt> statements;
};

// ---------------------------------------------------------------- operations

// The indented text dump (no trailing line break).  `dump_stmt_list` prints a
// bare statement list, the form the tree-dump command shows.
std::string dump_program(const Program& program);
std::string dump_stmt_list(const std::vector<Stmt>& statements);
std::string dump_stmt(const Stmt& stmt);
std::string dump_expr(const Expr& expr);
std::string dump_pattern(const Pattern& pattern);

// Structural equality: same variants, equal fields in order, spans included;
// numbers compare as doubles (NaN unequal to itself, 0 equal to -0).
bool program_eq(const Program& a, const Program& b);
bool stmt_list_eq(const std::vector<Stmt>& a, const std::vector<Stmt>& b);
bool stmt_eq(const Stmt& a, const Stmt& b);
bool expr_eq(const Expr& a, const Expr& b);
bool pattern_eq(const Pattern& a, const Pattern& b);
bool assign_target_eq(const AssignTarget& a, const AssignTarget& b);
bool match_arm_eq(const MatchArm& a, const MatchArm& b);
bool struct_method_eq(const StructMethod& a, const StructMethod& b);
bool trait_method_signature_eq(const TraitMethodSignature& a, const TraitMethodSignature& b);
bool enum_variant_decl_eq(const EnumVariantDecl& a, const EnumVariantDecl& b);
bool external_function_decl_eq(const ExternalFunctionDecl& a, const ExternalFunctionDecl& b);
bool attribute_eq(const Attribute& a, const Attribute& b);

// Deep copy: the result shares nothing with the source (function bodies are
// copied into new vectors).
Program clone_program(const Program& program);
std::vector<Stmt> clone_stmt_list(const std::vector<Stmt>& statements);
Stmt clone_stmt(const Stmt& stmt);
Expr clone_expr(const Expr& expr);
Pattern clone_pattern(const Pattern& pattern);
AssignTarget clone_assign_target(const AssignTarget& target);
MatchArm clone_match_arm(const MatchArm& arm);
StructMethod clone_struct_method(const StructMethod& method);
TraitMethodSignature clone_trait_method_signature(const TraitMethodSignature& signature);
EnumVariantDecl clone_enum_variant_decl(const EnumVariantDecl& decl);
ExternalFunctionDecl clone_external_function_decl(const ExternalFunctionDecl& decl);
Attribute clone_attribute(const Attribute& attribute);

}  // namespace tarvo
