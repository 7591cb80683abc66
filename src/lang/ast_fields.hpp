// The field tables of the syntax tree, private to the tree's own sources.
//
// Every payload and record lists its fields once, in declaration order, with the
// name the dump prints.  The dump, equality, copy and release of the tree are
// written once over these tables, so they follow the same order and treat every
// variant alike; adding a field means adding one table row.
//
// Kinds of row:
//   Field          a shown field: dumped, compared, copied.
//   OptionalChild  a nullable owned child: dumped as Some(...) or None.
//   HiddenField    compared and copied, never dumped (`CallExpr::builtin`).
//   CacheField     copied only (the interned symbols beside names).
//   NodeSpan       the span that the enclosing `Expr`/`Stmt`/`Pattern` holds.
//
// The dump, equality and copy recurse once per tree level with small frames
// (under 200 bytes a level when optimised; the copy works in place for that).
// They rely on the parser's nesting cap to keep the depth to a few thousand
// levels, well within the stack; destruction does not recurse at all (ast.cpp).
#pragma once

#include <string_view>
#include <tuple>
#include <type_traits>

#include "lang/ast.hpp"

namespace tarvo::ast_fields {

template <typename P, typename T>
struct Field {
    std::string_view name;
    T P::*member;
};

template <typename P, typename T>
struct OptionalChild {
    std::string_view name;
    std::unique_ptr<T> P::*member;
};

template <typename P, typename T>
struct HiddenField {
    T P::*member;
};

template <typename P, typename T>
struct CacheField {
    T P::*member;
};

struct NodeSpan {
    std::string_view name;
};

// Describe<P>::name, ::positional (fields without names, printed in parentheses)
// and ::fields (a tuple of rows).
template <typename P>
struct Describe;

#define TARVO_DESCRIBE(Type, Name, Positional, ...)                         \
    template <>                                                             \
    struct Describe<Type> {                                                 \
        static constexpr std::string_view name = Name;                      \
        static constexpr bool positional = Positional;                      \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__);        \
    }

// Expressions.
TARVO_DESCRIBE(NumberExpr, "Number", true, Field{"", &NumberExpr::value}, NodeSpan{""});
TARVO_DESCRIBE(StringExpr, "String", true, Field{"", &StringExpr::value}, NodeSpan{""});
TARVO_DESCRIBE(BooleanExpr, "Boolean", true, Field{"", &BooleanExpr::value}, NodeSpan{""});
TARVO_DESCRIBE(NilExpr, "Nil", true, NodeSpan{""});
TARVO_DESCRIBE(IdentifierExpr, "Identifier", true, Field{"", &IdentifierExpr::name},
               CacheField{&IdentifierExpr::symbol}, NodeSpan{""});
TARVO_DESCRIBE(ThisExpr, "This", true, NodeSpan{""});
TARVO_DESCRIBE(BinaryExpr, "Binary", false, Field{"left", &BinaryExpr::left},
               Field{"op", &BinaryExpr::op}, Field{"right", &BinaryExpr::right}, NodeSpan{"span"});
TARVO_DESCRIBE(UnaryExpr, "Unary", false, Field{"op", &UnaryExpr::op},
               Field{"right", &UnaryExpr::right}, NodeSpan{"span"});
TARVO_DESCRIBE(GroupingExpr, "Grouping", true, Field{"", &GroupingExpr::inner}, NodeSpan{""});
TARVO_DESCRIBE(ArrayExpr, "Array", true, Field{"", &ArrayExpr::elements}, NodeSpan{""});
TARVO_DESCRIBE(MapExpr, "Map", true, Field{"", &MapExpr::entries}, NodeSpan{""});
TARVO_DESCRIBE(IndexExpr, "Index", false, Field{"target", &IndexExpr::target},
               Field{"index", &IndexExpr::index}, NodeSpan{"span"});
TARVO_DESCRIBE(CallExpr, "Call", false, Field{"callee", &CallExpr::callee},
               Field{"arguments", &CallExpr::arguments}, HiddenField{&CallExpr::builtin},
               NodeSpan{"span"});
TARVO_DESCRIBE(FunctionExpr, "FunctionExpr", false, Field{"params", &FunctionExpr::params},
               CacheField{&FunctionExpr::param_symbols}, Field{"body", &FunctionExpr::body},
               NodeSpan{"span"});
TARVO_DESCRIBE(RangeExpr, "Range", false, Field{"start", &RangeExpr::start},
               Field{"end", &RangeExpr::end}, NodeSpan{"span"});
TARVO_DESCRIBE(MatchExpr, "Match", false, Field{"target", &MatchExpr::target},
               Field{"arms", &MatchExpr::arms}, NodeSpan{"span"});
TARVO_DESCRIBE(TryExpr, "Try", true, Field{"", &TryExpr::inner}, NodeSpan{""});
TARVO_DESCRIBE(AwaitExpr, "Await", true, Field{"", &AwaitExpr::inner}, NodeSpan{""});
TARVO_DESCRIBE(VolatileReadExpr, "VolatileRead", false,
               Field{"address", &VolatileReadExpr::address}, NodeSpan{"span"});

// Patterns.  A literal pattern's span is its expression's and is not listed.
TARVO_DESCRIBE(WildcardPattern, "Wildcard", true, NodeSpan{""});
TARVO_DESCRIBE(LiteralPattern, "Literal", true, Field{"", &LiteralPattern::value});
TARVO_DESCRIBE(IdentifierPattern, "Identifier", true, Field{"", &IdentifierPattern::name},
               CacheField{&IdentifierPattern::symbol}, NodeSpan{""});
TARVO_DESCRIBE(EnumVariantPattern, "EnumVariant", false,
               Field{"enum_name", &EnumVariantPattern::enum_name},
               Field{"variant_name", &EnumVariantPattern::variant_name},
               Field{"bindings", &EnumVariantPattern::bindings},
               CacheField{&EnumVariantPattern::binding_symbols}, NodeSpan{"span"});

// Assignment targets (no span of their own).
TARVO_DESCRIBE(VariableTarget, "Variable", true, Field{"", &VariableTarget::name},
               CacheField{&VariableTarget::symbol});
TARVO_DESCRIBE(IndexTarget, "Index", false, Field{"target", &IndexTarget::target},
               Field{"index", &IndexTarget::index});

// Records.
TARVO_DESCRIBE(Span, "Span", false, Field{"line", &Span::line}, Field{"column", &Span::column});
TARVO_DESCRIBE(MatchArm, "MatchArm", false, Field{"pattern", &MatchArm::pattern},
               Field{"body", &MatchArm::body}, Field{"span", &MatchArm::span});
TARVO_DESCRIBE(StructMethod, "StructMethod", false, Field{"name", &StructMethod::name},
               Field{"params", &StructMethod::params}, CacheField{&StructMethod::param_symbols},
               Field{"body", &StructMethod::body}, Field{"span", &StructMethod::span});
TARVO_DESCRIBE(TraitMethodSignature, "TraitMethodSignature", false,
               Field{"name", &TraitMethodSignature::name},
               Field{"params", &TraitMethodSignature::params},
               Field{"span", &TraitMethodSignature::span});
TARVO_DESCRIBE(EnumVariantDecl, "EnumVariantDecl", false, Field{"name", &EnumVariantDecl::name},
               Field{"fields_count", &EnumVariantDecl::fields_count},
               Field{"span", &EnumVariantDecl::span});
TARVO_DESCRIBE(ExternalFunctionDecl, "ExternalFunctionDecl", false,
               Field{"name", &ExternalFunctionDecl::name},
               Field{"params", &ExternalFunctionDecl::params},
               Field{"return_type", &ExternalFunctionDecl::return_type},
               Field{"span", &ExternalFunctionDecl::span});
TARVO_DESCRIBE(Attribute, "Attribute", false, Field{"name", &Attribute::name},
               Field{"arguments", &Attribute::arguments}, Field{"span", &Attribute::span});
TARVO_DESCRIBE(Program, "Program", false, Field{"statements", &Program::statements});

// Statements.  An expression statement's span is a copy of its expression's
// and is not listed.
TARVO_DESCRIBE(ExpressionStmt, "Expression", true, Field{"", &ExpressionStmt::expr});
TARVO_DESCRIBE(VarDeclStmt, "VarDecl", false, Field{"name", &VarDeclStmt::name},
               CacheField{&VarDeclStmt::symbol}, Field{"is_const", &VarDeclStmt::is_const},
               OptionalChild{"initializer", &VarDeclStmt::initializer}, NodeSpan{"span"});
TARVO_DESCRIBE(AssignmentStmt, "Assignment", false, Field{"target", &AssignmentStmt::target},
               Field{"op", &AssignmentStmt::op}, Field{"value", &AssignmentStmt::value},
               NodeSpan{"span"});
TARVO_DESCRIBE(BlockStmt, "Block", true, Field{"", &BlockStmt::statements}, NodeSpan{""});
TARVO_DESCRIBE(IfStmt, "If", false, Field{"condition", &IfStmt::condition},
               Field{"then_branch", &IfStmt::then_branch},
               Field{"elif_branches", &IfStmt::elif_branches},
               OptionalChild{"else_branch", &IfStmt::else_branch}, NodeSpan{"span"});
TARVO_DESCRIBE(IfLetStmt, "IfLet", false, Field{"pattern", &IfLetStmt::pattern},
               Field{"value", &IfLetStmt::value}, Field{"then_branch", &IfLetStmt::then_branch},
               OptionalChild{"else_branch", &IfLetStmt::else_branch}, NodeSpan{"span"});
TARVO_DESCRIBE(WhileStmt, "While", false, Field{"condition", &WhileStmt::condition},
               Field{"body", &WhileStmt::body}, NodeSpan{"span"});
TARVO_DESCRIBE(ForInStmt, "ForIn", false, Field{"var_name", &ForInStmt::var_name},
               CacheField{&ForInStmt::var_symbol}, Field{"iterable", &ForInStmt::iterable},
               Field{"body", &ForInStmt::body}, NodeSpan{"span"});
TARVO_DESCRIBE(LoopStmt, "Loop", false, Field{"body", &LoopStmt::body}, NodeSpan{"span"});
TARVO_DESCRIBE(DestructureDeclStmt, "DestructureDecl", false,
               Field{"names", &DestructureDeclStmt::names},
               CacheField{&DestructureDeclStmt::name_symbols},
               Field{"initializer", &DestructureDeclStmt::initializer},
               Field{"is_const", &DestructureDeclStmt::is_const}, NodeSpan{"span"});
TARVO_DESCRIBE(FunctionDeclStmt, "FunctionDecl", false, Field{"name", &FunctionDeclStmt::name},
               CacheField{&FunctionDeclStmt::symbol}, Field{"params", &FunctionDeclStmt::params},
               CacheField{&FunctionDeclStmt::param_symbols},
               Field{"body", &FunctionDeclStmt::body},
               Field{"attributes", &FunctionDeclStmt::attributes}, NodeSpan{"span"});
TARVO_DESCRIBE(StructDeclStmt, "StructDecl", false, Field{"name", &StructDeclStmt::name},
               Field{"fields", &StructDeclStmt::fields}, Field{"methods", &StructDeclStmt::methods},
               Field{"attributes", &StructDeclStmt::attributes}, NodeSpan{"span"});
TARVO_DESCRIBE(TraitDeclStmt, "TraitDecl", false, Field{"name", &TraitDeclStmt::name},
               Field{"methods", &TraitDeclStmt::methods}, NodeSpan{"span"});
TARVO_DESCRIBE(ImplDeclStmt, "ImplDecl", false, Field{"trait_name", &ImplDeclStmt::trait_name},
               Field{"target_name", &ImplDeclStmt::target_name},
               Field{"methods", &ImplDeclStmt::methods}, NodeSpan{"span"});
TARVO_DESCRIBE(EnumDeclStmt, "EnumDecl", false, Field{"name", &EnumDeclStmt::name},
               Field{"variants", &EnumDeclStmt::variants},
               Field{"attributes", &EnumDeclStmt::attributes}, NodeSpan{"span"});
TARVO_DESCRIBE(ImportStmt, "Import", false, Field{"path", &ImportStmt::path},
               Field{"alias", &ImportStmt::alias}, HiddenField{&ImportStmt::alias_written},
               NodeSpan{"span"});
TARVO_DESCRIBE(TryCatchStmt, "TryCatch", false, Field{"try_block", &TryCatchStmt::try_block},
               Field{"error_var", &TryCatchStmt::error_var},
               CacheField{&TryCatchStmt::error_symbol},
               Field{"catch_block", &TryCatchStmt::catch_block}, NodeSpan{"span"});
TARVO_DESCRIBE(ThrowStmt, "Throw", false, Field{"expr", &ThrowStmt::expr}, NodeSpan{"span"});
TARVO_DESCRIBE(ReturnStmt, "Return", false, OptionalChild{"value", &ReturnStmt::value},
               NodeSpan{"span"});
TARVO_DESCRIBE(ExternalBlockStmt, "ExternalBlock", false, Field{"abi", &ExternalBlockStmt::abi},
               Field{"functions", &ExternalBlockStmt::functions}, NodeSpan{"span"});
TARVO_DESCRIBE(VolatileWriteStmt, "VolatileWrite", false,
               Field{"address", &VolatileWriteStmt::address},
               Field{"value", &VolatileWriteStmt::value}, NodeSpan{"span"});
TARVO_DESCRIBE(BreakStmt, "Break", true, NodeSpan{""});
TARVO_DESCRIBE(ContinueStmt, "Continue", true, NodeSpan{""});

#undef TARVO_DESCRIBE

// Calls `f(row)` for every row of P's table, in order.
template <typename P, typename F>
void for_each_row(F&& f) {
    std::apply([&](const auto&... row) { (f(row), ...); }, Describe<P>::fields);
}

template <typename Row>
inline constexpr bool is_node_span_row = std::is_same_v<Row, NodeSpan>;

template <typename Row>
inline constexpr bool is_cache_row = false;
template <typename P, typename T>
inline constexpr bool is_cache_row<CacheField<P, T>> = true;

template <typename Row>
inline constexpr bool is_hidden_row = false;
template <typename P, typename T>
inline constexpr bool is_hidden_row<HiddenField<P, T>> = true;

template <typename Row>
inline constexpr bool is_optional_row = false;
template <typename P, typename T>
inline constexpr bool is_optional_row<OptionalChild<P, T>> = true;

// The three node types whose payload is a variant and whose span sits beside it.
template <typename T>
inline constexpr bool is_variant_node =
    std::is_same_v<T, Expr> || std::is_same_v<T, Stmt> || std::is_same_v<T, Pattern>;

// Types that have a field table of their own (records and payloads).
template <typename T, typename = void>
inline constexpr bool is_described = false;
template <typename T>
inline constexpr bool is_described<T, std::void_t<decltype(Describe<T>::fields)>> = true;

}  // namespace tarvo::ast_fields
