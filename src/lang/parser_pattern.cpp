// Pattern grammar and the match expression.
//
// There are four pattern nodes; tuple patterns «(a, b)» and struct patterns
// «Titik { x, y: py }» travel as enum-variant patterns (variant "Tuple", and
// enum "__struct__" with one binding text per field, "y:py" for a renamed one).
//
// The match node has no guard and no alternatives, so `parse_match` lowers both:
//   * «p1 | p2 => body» becomes one arm per alternative, each with a deep copy
//     of the same body;
//   * a braced arm body becomes the immediate call of a parameterless function
//     whose last expression is returned;
//   * a guard «p jika g => body» makes the arm's body the builtin call
//         _cek_guard_cocok(g, fungsi() { kembalikan body })
//     with `CallExpr::builtin` set.
//
// Run-time contract for guards.  A guard must be able to reject an arm, which
// an ordinary call cannot do (it can only produce a value), so the evaluator of
// a match recognises the guard call itself: when the pattern of an arm matches
// and the arm's body is a `Call` marked `builtin` whose callee is the
// identifier `_cek_guard_cocok` and which has two arguments, it evaluates the
// first argument in the arm's scope (after the pattern's bindings are made).
// A falsy value means the arm does not match: its scope is dropped and matching
// goes on with the next arm (no arm left gives the usual "no pattern matched"
// error).  A truthy value means the arm is taken: the second argument, a
// function without parameters, is called and its result is the match's value.
// Only the `builtin` mark identifies the guard, so a program's own function
// named `_cek_guard_cocok`, or a call of that name written in an arm body,
// is an ordinary call.
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "lang/intrinsics.hpp"
#include "lang/parser.hpp"

namespace tarvo {

// bindings -> [ name { ',' name } ] ')'      (the '(' is already consumed)
ParseResult<std::vector<std::string>> Parser::parse_pattern_bindings(const char* name_message,
                                                                     const char* close_message) {
    std::vector<std::string> bindings;
    if (!check(TokenKind::RightParen)) {
        do {
            Token name = TRY(consume_identifier(name_message));
            bindings.push_back(name.lexeme);
        } while (match_any({TokenKind::Comma}));
    }
    TRY(consume(TokenKind::RightParen, close_message));
    return bindings;
}

// struct-pattern -> name '{' [ field [':' name] { ',' field [':' name] } [','] ] ['..'] '}'
//                   (the name and '{' are already consumed)
ParseResult<Pattern> Parser::parse_struct_pattern(std::string name, Span span) {
    std::vector<std::string> bindings;
    while (!check(TokenKind::RightBrace) && !is_at_end()) {
        if (match_any({TokenKind::DotDot})) break;
        Token field = TRY(consume_identifier("Harapkan nama field dalam pola struktur"));
        if (match_any({TokenKind::Colon})) {
            Token variable = TRY(consume_identifier("Harapkan variabel pengikat setelah ':'"));
            bindings.push_back(fmt::format("{}:{}", field.lexeme, variable.lexeme));
        } else {
            bindings.push_back(field.lexeme);
        }
        if (!match_any({TokenKind::Comma})) break;
    }
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' setelah pola struktur"));
    return Pattern::make_enum_variant(std::string(intrinsic::struct_pattern), std::move(name), std::move(bindings),
                                      span);
}

// pattern -> '_' | 'benar' | 'salah' | 'nihil' | number | string
//          | '(' bindings                           tuple
//          | name '::' name [ '(' bindings ]        enum variant with its enum
//          | name '(' bindings                      enum variant
//          | name '{' ... '}'                       struct
//          | name                                   binding
ParseResult<Pattern> Parser::parse_pattern() {
    const Token& token = peek();
    const Span span = token_span(token);
    switch (token.kind) {
        case TokenKind::Benar:
        case TokenKind::Salah: {
            bool value = token.kind == TokenKind::Benar;
            advance();
            return Pattern::make_literal(Expr::make_boolean(value, span));
        }
        case TokenKind::Nihil:
            advance();
            return Pattern::make_literal(Expr::make_nil(span));
        case TokenKind::Number: {
            double value = token.number;
            advance();
            return Pattern::make_literal(Expr::make_number(value, span));
        }
        case TokenKind::String: {
            std::string value = token.text;
            advance();
            return Pattern::make_literal(Expr::make_string(std::move(value), span));
        }
        case TokenKind::LeftParen: {
            advance();
            auto bindings = TRY(parse_pattern_bindings("Harapkan variabel dalam pola tuple",
                                                       "Harapkan ')' setelah pola tuple"));
            return Pattern::make_enum_variant(std::nullopt, std::string(intrinsic::tuple_pattern), std::move(bindings),
                                              span);
        }
        case TokenKind::Identifier:
            break;
        default:
            return Err(SyntaxError{fmt::format("Pola tidak valid pada 'cocokkan': '{}'", token.lexeme),
                                   token.line, token.column});
    }

    std::string name = token.text;
    advance();
    if (name == "_") return Pattern::make_wildcard(span);

    if (match_any({TokenKind::Colon})) {
        if (match_any({TokenKind::Colon})) {
            Token variant = TRY(consume_identifier("Harapkan nama varian enum setelah '::'"));
            std::vector<std::string> bindings;
            if (match_any({TokenKind::LeftParen}))
                bindings = TRY(parse_pattern_bindings("Harapkan nama variabel pengikat varian",
                                                      "Harapkan ')' setelah pengikat varian"));
            return Pattern::make_enum_variant(std::move(name), variant.lexeme, std::move(bindings),
                                              span);
        }
        // A single ':' is not ours (it may close a select case or a map entry).
        --current_;
    }
    if (match_any({TokenKind::LeftParen})) {
        auto bindings = TRY(parse_pattern_bindings("Harapkan nama variabel pengikat varian",
                                                   "Harapkan ')' setelah pengikat varian"));
        return Pattern::make_enum_variant(std::nullopt, std::move(name), std::move(bindings), span);
    }
    if (match_any({TokenKind::LeftBrace})) return parse_struct_pattern(std::move(name), span);
    return Pattern::make_identifier(std::move(name), span);
}

// match -> 'cocokkan' ( '(' expr ')' | expr ) '{' { arm [',' | ';'] } '}'
// arm   -> pattern { '|' pattern } [ 'jika' expr ] '=>' ( block | expr [',' | ';'] )
// The `cocokkan` keyword is already consumed; the node takes its position.
ParseResult<Expr> Parser::parse_match() {
    auto guard_depth = TRY(enter());
    const Span span = token_span(previous());
    const bool parenthesised = match_any({TokenKind::LeftParen});
    Expr target = TRY(parse_expression());
    if (parenthesised)
        TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah target ekspresi 'cocok'"));
    TRY(consume(TokenKind::LeftBrace, "Harapkan '{' setelah target ekspresi 'cocok'"));

    std::vector<MatchArm> arms;
    while (!check(TokenKind::RightBrace) && !is_at_end()) {
        if (match_any({TokenKind::Comma, TokenKind::Semicolon})) continue;
        const Span arm_span = token_span(peek());

        std::vector<Pattern> patterns;
        patterns.push_back(TRY(parse_pattern()));
        while (peek().kind == TokenKind::Identifier && peek().text == intrinsic::op_bitor) {
            advance();
            patterns.push_back(TRY(parse_pattern()));
        }

        std::optional<Expr> guard;
        if (match_any({TokenKind::Jika})) guard = TRY(parse_expression());
        TRY(consume(TokenKind::FatArrow, "Harapkan '=>' setelah pola cocokkan"));

        Expr body;
        if (check(TokenKind::LeftBrace)) {
            const Span brace = token_span(peek());
            std::vector<Stmt> statements = TRY(parse_block());
            Expr function = Expr::make_function({}, make_implicit_return(std::move(statements)), brace);
            body = Expr::make_call(std::move(function), {}, brace);
        } else {
            body = TRY(parse_expression());
            match_any({TokenKind::Comma, TokenKind::Semicolon});
        }

        if (guard) {
            std::vector<Stmt> returns;
            returns.push_back(Stmt::make_return(std::move(body), arm_span));
            std::vector<Expr> args;
            args.push_back(std::move(*guard));
            args.push_back(Expr::make_function({}, std::move(returns), arm_span));
            body = Expr::make_builtin_call(intrinsic::cek_guard_cocok, std::move(args), arm_span);
        }

        for (size_t i = 0; i < patterns.size(); ++i) {
            Expr arm_body = i + 1 < patterns.size() ? clone_expr(body) : std::move(body);
            arms.push_back(MatchArm{std::move(patterns[i]), std::move(arm_body), arm_span});
        }
    }
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' untuk menutup blok 'cocok'"));
    return Expr::make_match(std::move(target), std::move(arms), span);
}

}  // namespace tarvo
