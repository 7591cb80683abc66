// The parser's core: the cursor over the token list, the program and block
// loops, the implicit-return rewrite of bodies, the two longer lookahead scans
// and the nesting guard.  The grammar rules live in the parser_*.cpp files.
#include "lang/parser.hpp"

#include <utility>

#include "base/stack_guard.hpp"
#include "lang/lexer.hpp"

namespace tarvo {

Parser::Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {
    // Every cursor operation relies on the list ending in one Eof token; the
    // lexer always appends it, and a hand-built list gets one here.
    if (tokens_.empty() || tokens_.back().kind != TokenKind::Eof) {
        Token eof;
        if (!tokens_.empty()) {
            eof.line = tokens_.back().line;
            eof.column = tokens_.back().column;
        }
        tokens_.push_back(std::move(eof));
    }
}

// ---------------------------------------------------------------- cursor

bool Parser::is_at_end() const { return peek().kind == TokenKind::Eof; }

const Token& Parser::peek() const { return tokens_[current_]; }

const Token& Parser::previous() const { return tokens_[current_ == 0 ? 0 : current_ - 1]; }

bool Parser::check(TokenKind kind) const {
    if (is_at_end()) return false;
    return peek().kind == kind;
}

bool Parser::check_identifier(std::string_view text) const {
    return peek().kind == TokenKind::Identifier && peek().text == text;
}

bool Parser::match_any(std::initializer_list<TokenKind> kinds) {
    for (TokenKind kind : kinds) {
        if (check(kind)) {
            advance();
            return true;
        }
    }
    return false;
}

Token Parser::advance() {
    if (!is_at_end()) ++current_;
    return previous();
}

ParseResult<Token> Parser::consume(TokenKind kind, const char* message) {
    if (check(kind)) return advance();
    return Err(error_here(message));
}

ParseResult<Token> Parser::consume_identifier(const char* message) {
    switch (peek().kind) {
        case TokenKind::Identifier:
        case TokenKind::Cocokkan:
        case TokenKind::Baru:
            return advance();
        default:
            return Err(error_here(message));
    }
}

ParseResult<Token> Parser::consume_member_name(const char* message) {
    switch (peek().kind) {
        case TokenKind::RightParen:
        case TokenKind::RightBrace:
        case TokenKind::RightBracket:
        case TokenKind::Comma:
        case TokenKind::Semicolon:
        case TokenKind::Eof:
            return Err(error_here(message));
        default:
            return advance();
    }
}

SyntaxError Parser::error_here(const char* message) const {
    return SyntaxError{message, peek().line, peek().column};
}

ParseResult<Parser::DepthGuard> Parser::enter() {
    // The stack check covers threads started with less stack than the depth
    // bound assumes (and frames made larger by instrumented builds).
    if (depth_ >= kMaxNestingDepth || stack_nearly_exhausted()) return Err(error_here(kNestingTooDeepMessage));
    ++depth_;
    return DepthGuard(this);
}

// ---------------------------------------------------------------- program and blocks

// program -> { ";" | declaration } EOF
ParseResult<Program> Parser::parse_program() {
    Program program;
    while (!is_at_end()) {
        if (match_any({TokenKind::Semicolon})) continue;
        program.statements.push_back(TRY(parse_declaration()));
    }
    return program;
}

// block -> "{" { ";" | declaration } "}"
ParseResult<std::vector<Stmt>> Parser::parse_block() {
    auto guard = TRY(enter());
    TRY(consume(TokenKind::LeftBrace, "Harapkan '{' untuk memulai blok"));
    std::vector<Stmt> statements;
    while (!check(TokenKind::RightBrace) && !is_at_end()) {
        if (match_any({TokenKind::Semicolon})) continue;
        statements.push_back(TRY(parse_declaration()));
    }
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' untuk menutup blok"));
    return statements;
}

// body -> block | statement
ParseResult<Stmt> Parser::parse_block_or_statement() {
    if (check(TokenKind::LeftBrace)) {
        Span span = token_span(peek());
        auto statements = TRY(parse_block());
        return Stmt::make_block(std::move(statements), span);
    }
    return parse_statement();
}

std::vector<Stmt> Parser::make_implicit_return(std::vector<Stmt> body) {
    if (body.empty() || body.back().kind != StmtKind::Expression) return body;
    Expr value = std::move(*body.back().as<ExpressionStmt>().expr);
    Span span = value.span;
    body.back() = Stmt::make_return(std::move(value), span);
    return body;
}

// ---------------------------------------------------------------- lookaheads

// Whether `cocokkan` at the cursor opens a match: a target expression (or a
// parenthesised one) followed by a braced body whose top level holds a "=>".
bool Parser::is_match_ahead() const {
    const size_t n = tokens_.size();
    size_t i = current_ + 1;
    if (i >= n) return false;

    size_t brace;
    if (tokens_[i].kind == TokenKind::LeftParen) {
        int depth = 0;
        size_t j = i;
        for (; j < n; ++j) {
            if (tokens_[j].kind == TokenKind::LeftParen) ++depth;
            else if (tokens_[j].kind == TokenKind::RightParen && --depth == 0) break;
        }
        if (j + 1 >= n || tokens_[j + 1].kind != TokenKind::LeftBrace) return false;
        brace = j + 1;
    } else {
        // The outcome from a position at depth 0 depends on that position
        // alone, so every depth-0 position this walk passes shares it.
        constexpr size_t kUnknown = 0, kNoBody = 1;
        if (match_scan_memo_.size() != n) match_scan_memo_.assign(n, kUnknown);
        std::vector<size_t> passed;
        size_t outcome = kNoBody;
        int depth = 0;
        for (size_t j = i; j < n; ++j) {
            if (depth == 0) {
                if (match_scan_memo_[j] != kUnknown) {
                    outcome = match_scan_memo_[j];
                    break;
                }
                passed.push_back(j);
            }
            TokenKind k = tokens_[j].kind;
            if (k == TokenKind::LeftParen || k == TokenKind::LeftBracket) {
                ++depth;
            } else if (k == TokenKind::RightParen || k == TokenKind::RightBracket) {
                if (depth == 0) break;
                --depth;
            } else if (depth == 0) {
                if (k == TokenKind::Equals || k == TokenKind::EqualEquals ||
                    k == TokenKind::BangEquals || k == TokenKind::Comma ||
                    k == TokenKind::Semicolon)
                    break;
                if (k == TokenKind::LeftBrace) {
                    outcome = j + 2;
                    break;
                }
            }
        }
        for (size_t p : passed) match_scan_memo_[p] = outcome;
        if (outcome == kNoBody) return false;
        brace = outcome - 2;
    }

    int depth = 1;
    for (size_t j = brace + 1; j < n; ++j) {
        TokenKind k = tokens_[j].kind;
        if (k == TokenKind::LeftBrace) {
            ++depth;
        } else if (k == TokenKind::RightBrace) {
            if (--depth == 0) return false;
        } else if (k == TokenKind::FatArrow && depth == 1) {
            return true;
        }
    }
    return false;
}

// Whether the cursor stands on "(receiver Type) name(" after `fungsi`.
bool Parser::is_receiver_method_ahead() const {
    const size_t n = tokens_.size();
    if (current_ >= n || tokens_[current_].kind != TokenKind::LeftParen) return false;
    int depth = 0;
    size_t j = current_;
    for (; j < n; ++j) {
        if (tokens_[j].kind == TokenKind::LeftParen) ++depth;
        else if (tokens_[j].kind == TokenKind::RightParen && --depth == 0) break;
    }
    return j + 2 < n && tokens_[j + 1].kind == TokenKind::Identifier &&
           tokens_[j + 2].kind == TokenKind::LeftParen;
}

ParseResult<Program> parse_source(std::string_view source) {
    auto tokens = TRY(Lexer(source).tokenize());
    return Parser(std::move(tokens)).parse_program();
}

}  // namespace tarvo
