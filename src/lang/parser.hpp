// The recursive-descent parser: a token list in, the program's syntax tree out.
//
// One token of lookahead over a cursor into the token list, plus the two longer
// scans `is_match_ahead` and `is_receiver_method_ahead`.  The first syntax error
// ends the parse (no recovery).  Constructs without a node of their own are
// lowered here into ordinary nodes: calls of builtins by fixed names (marked with
// `CallExpr::builtin`), function expressions, blocks.
//
// The grammar is spread over several files, one per area:
//   parser.cpp          cursor, program and block loops, implicit returns, lookaheads
//   parser_stmt.cpp     statements, assignment, try/throw/with, go/defer/select
//   parser_expr.cpp     operators, primaries, format strings, postfix chains,
//                       closures, list literals and comprehensions
//   parser_decl.cpp     declarations, attributes, functions and types, structs,
//                       enums, traits, impls, receiver methods, C unions,
//                       variable declarations, imports, external blocks, macros
//   parser_pattern.cpp  patterns and match expressions
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "lang/ast.hpp"
#include "lang/span.hpp"
#include "lang/token.hpp"

namespace tarvo {

template <typename T>
using ParseResult = Result<T, SyntaxError>;

// Deepest nesting of expressions, blocks and statements the parser accepts.  The
// tree operations and the interpreter recurse over the tree, so a source that
// nests deeper is a syntax error at the token where the limit is crossed rather
// than a stack overflow later.
inline constexpr int kMaxNestingDepth = 1000;
inline constexpr const char* kNestingTooDeepMessage = "Struktur kode bersarang terlalu dalam";

class Parser {
public:
    explicit Parser(std::vector<Token> tokens);

    ParseResult<Program> parse_program();

    // ---------------------------------------------------------------- parser.cpp
    bool is_at_end() const;
    const Token& peek() const;
    const Token& previous() const;
    bool check(TokenKind kind) const;
    // For Identifier and String tokens the text must match as well.
    bool check_identifier(std::string_view text) const;
    bool match_any(std::initializer_list<TokenKind> kinds);
    Token advance();
    ParseResult<Token> consume(TokenKind kind, const char* message);
    ParseResult<Token> consume_identifier(const char* message);
    ParseResult<Token> consume_member_name(const char* message);
    ParseResult<std::vector<Stmt>> parse_block();
    ParseResult<Stmt> parse_block_or_statement();
    static std::vector<Stmt> make_implicit_return(std::vector<Stmt> body);
    bool is_match_ahead() const;
    bool is_receiver_method_ahead() const;
    // A failure at the current token with a rule's fixed message.
    SyntaxError error_here(const char* message) const;

    // Nesting guard: call `enter()` (TRY it) on entering a recursive rule and let
    // the returned guard leave on scope exit.
    class DepthGuard {
    public:
        explicit DepthGuard(Parser* p) : parser_(p) {}
        DepthGuard(DepthGuard&& o) noexcept : parser_(o.parser_) { o.parser_ = nullptr; }
        DepthGuard(const DepthGuard&) = delete;
        ~DepthGuard() {
            if (parser_) --parser_->depth_;
        }

    private:
        Parser* parser_;
    };
    ParseResult<DepthGuard> enter();

    // ---------------------------------------------------------------- parser_stmt.cpp
    ParseResult<Stmt> parse_statement();
    ParseResult<Stmt> parse_assignment_or_expression();
    ParseResult<Stmt> parse_try_statement();
    ParseResult<Stmt> parse_throw_statement();
    ParseResult<Stmt> parse_select_statement();
    // The right-hand side of a declaration of `count` names; several values
    // become one list literal spanned at `span`.
    ParseResult<Expr> parse_multi_value(size_t count, Span span);
    ParseResult<Stmt> parse_if_statement(Span span);
    ParseResult<Stmt> parse_if_let_statement(Span span);
    ParseResult<Stmt> parse_while_statement();
    ParseResult<Stmt> parse_for_statement();
    ParseResult<Stmt> parse_return_statement();
    ParseResult<Stmt> parse_volatile_statement();
    ParseResult<Stmt> parse_with_statement();
    // `jalan`/`tunda`: the body as a parameterless function passed to `builtin`.
    ParseResult<Stmt> parse_deferred_body_statement(std::string_view builtin);
    ParseResult<Stmt> parse_select_case_tail();

    // ---------------------------------------------------------------- parser_expr.cpp
    ParseResult<Expr> parse_expression();
    ParseResult<Expr> parse_unary();
    ParseResult<Expr> parse_postfix();
    // Cursor on the opening "|" or "||".
    ParseResult<Expr> parse_closure();
    // Cursor after `fungsi`; the node takes that keyword's position.
    ParseResult<Expr> parse_function_expression();
    // Cursor on the "[".
    ParseResult<Expr> parse_array_literal();
    ParseResult<Expr> parse_list_comprehension(Expr element, Span span);
    // The binary operators from "dan" to "^": those of level `min_level` and
    // tighter (the levels are numbered in parser_expr.cpp).
    ParseResult<Expr> parse_binary(int min_level);
    // The operand of "+" and "-" and everything tighter.
    ParseResult<Expr> parse_additive();
    ParseResult<Expr> parse_borrow(Span span);
    ParseResult<Expr> parse_move();
    ParseResult<Expr> parse_primary();
    ParseResult<Expr> parse_postfix_chain(Expr expr);
    ParseResult<std::vector<Expr>> parse_call_arguments();
    ParseResult<Expr> parse_struct_initializer(Expr callee);
    ParseResult<Expr> parse_index_or_slice(Expr target);
    ParseResult<Expr> parse_lambda();
    ParseResult<Expr> parse_parenthesized();
    ParseResult<Expr> parse_map_literal();
    bool is_map_comprehension_ahead() const;
    ParseResult<Expr> parse_map_comprehension(Expr key, Expr value, Span span);
    // `text` is the token's text after the format-string marker.
    ParseResult<Expr> parse_format_string(std::string_view text, Span span);
    // The token `offset` places after the current one (the Eof token past the end).
    const Token& peek_at(size_t offset) const;
    // (add further expression rules of parser_expr.cpp here)

    // ---------------------------------------------------------------- parser_decl.cpp
    ParseResult<Stmt> parse_declaration();
    // The parameter texts of a function-like construct ("*name" for a variadic
    // one, "ini" for the receiver) and, in parameter order, the guard statements
    // that give defaulted parameters their defaults; they open the body.
    struct ParameterList {
        std::vector<std::string> params;
        std::vector<Stmt> guards;
    };
    // Cursor after "("; the closing ")" is left for the caller.
    ParseResult<ParameterList> parse_parameters();
    // A type annotation, read in full; gives its text ("*T", "[u8; 4]", "Peta<K, V>").
    ParseResult<std::string> parse_type();
    // Optional "<" ... ">" lists: read and dropped.
    ParseResult<Unit> parse_generic_parameters();
    ParseResult<std::vector<std::string>> parse_generic_arguments();
    ParseResult<Unit> parse_where_clause();
    // After "-", when a return type may start: reads and drops "-> Type", or gives
    // the "-" back when no ">" follows.
    ParseResult<Unit> skip_return_type();
    ParseResult<Stmt> parse_var_declaration(bool is_const);
    ParseResult<Stmt> parse_function_declaration(std::vector<Attribute> attributes);
    ParseResult<Stmt> parse_struct_declaration(std::vector<Attribute> attributes);
    ParseResult<Stmt> parse_enum_declaration(std::vector<Attribute> attributes);
    ParseResult<Stmt> parse_trait_declaration();
    ParseResult<Stmt> parse_impl_block();
    ParseResult<Stmt> parse_receiver_method();
    ParseResult<Stmt> parse_c_union();
    ParseResult<Stmt> parse_import();
    ParseResult<Stmt> parse_from_import();
    ParseResult<Stmt> parse_external_block();
    ParseResult<Stmt> parse_macro();
    // (add further declaration rules of parser_decl.cpp here)

    // ---------------------------------------------------------------- parser_pattern.cpp
    ParseResult<Pattern> parse_pattern();
    // Called after the `cocokkan` token, which gives the node its position.
    ParseResult<Expr> parse_match();
    // A list of binding names after an already consumed «(», up to the «)».
    ParseResult<std::vector<std::string>> parse_pattern_bindings(const char* name_message,
                                                                 const char* close_message);
    ParseResult<Pattern> parse_struct_pattern(std::string name, Span span);

private:
    std::vector<Token> tokens_;
    size_t current_ = 0;
    int depth_ = 0;
    // The lookahead scans remember what they found, so that a source with
    // many statements that start a scan (each running to the end of the
    // file) parses in linear time, not quadratic.
    // Outcome of the unparenthesised match-target scan from each position:
    // 0 unknown, 1 no match body, k + 2 the body's «{» at k.
    mutable std::vector<size_t> match_scan_memo_;
    // The last run of module-path tokens seen after "dari": [start, end).
    mutable size_t from_path_start_ = 0;
    mutable size_t from_path_end_ = 0;
};

// Lexes and parses a whole source text: the one front door for every road that
// reads source (files, the prompt, module imports, format strings, tools).
ParseResult<Program> parse_source(std::string_view source);

}  // namespace tarvo
