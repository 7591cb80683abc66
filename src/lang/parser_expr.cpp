// The expression grammar: twelve binary levels and the prefix level, primaries,
// format strings, postfix chains, closures and function expressions, and list
// and map literals with their comprehensions.
//
// Operators without a node of their own (bitwise, membership, channel, borrow,
// move, dereference, slices, interpolation) are lowered to calls of builtins by
// fixed names made with `Expr::make_builtin_call`, so they keep meaning the
// builtin even where a program defines something of the same name.
//
// Depth: every recursive entry (`parse_expression`, `parse_unary`, blocks) and
// every node a loop wraps around an earlier one (a left-grouped operator, a link
// of a postfix chain, a piece of a format string, a comprehension clause) counts
// against the nesting cap, so the tree handed on stays within a small multiple
// of the cap however it grew, and the tree operations that recurse over it stay
// within the stack.
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "lang/intrinsics.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"

namespace tarvo {

namespace {

bool is_operator_identifier(const Token& token, std::string_view text) {
    return token.kind == TokenKind::Identifier && token.text == text;
}

bool is_double_bar(const Token& token) {
    return token.kind == TokenKind::Atau && token.lexeme == "||";
}

template <typename... E>
std::vector<Expr> exprs(E&&... e) {
    std::vector<Expr> list;
    list.reserve(sizeof...(e));
    (list.push_back(std::forward<E>(e)), ...);
    return list;
}

// The map by which a keyword argument or a struct-initialiser field travels
// among the positional arguments; the interpreter knows it by its marker key.
Expr keyword_argument(std::string name, Expr value, Span span) {
    std::vector<std::pair<Expr, Expr>> entries;
    entries.emplace_back(Expr::make_string(std::string(intrinsic::kwarg_marker), span), Expr::make_boolean(true, span));
    entries.emplace_back(Expr::make_string(std::move(name), span), std::move(value));
    return Expr::make_map(std::move(entries), span);
}

// The binary levels below `parse_expression`, loosest first; a higher level
// binds tighter.  Every level groups to the left except the range, which takes
// at most one "..".
enum Level : int {
    kAnd = 2,
    kBitOr,
    kBitXor,
    kBitAnd,
    kEquality,
    kComparison,
    kShift,
    kRange,
    kAdditive,
    kMultiplicative,
    kPower,
    kPrefix,  // what a prefix operator or a primary gives: tighter than every level
};

// A binary operator standing at the cursor: its level, how many tokens it takes
// ("bukan dalam" takes two) and the node it builds, a tree operator or a call
// of the builtin it lowers to.
struct LevelOperator {
    int level = 0;
    int tokens = 1;
    std::optional<BinaryOp> binary;
    std::string_view builtin;
    bool negated = false;  // "bukan dalam": the builtin's result under `Not`
    bool range = false;
};

LevelOperator tree_operator(int level, BinaryOp op) { return LevelOperator{level, 1, op, {}, false, false}; }
LevelOperator lowered_operator(int level, std::string_view builtin) {
    return LevelOperator{level, 1, std::nullopt, builtin, false, false};
}

std::optional<LevelOperator> binary_operator(const Token& token, const Token& next) {
    switch (token.kind) {
        case TokenKind::Dan: return tree_operator(kAnd, BinaryOp::And);
        case TokenKind::Ampersand: return lowered_operator(kBitAnd, intrinsic::bit_dan);
        case TokenKind::EqualEquals: return tree_operator(kEquality, BinaryOp::Equal);
        case TokenKind::BangEquals: return tree_operator(kEquality, BinaryOp::NotEqual);
        case TokenKind::Less: return tree_operator(kComparison, BinaryOp::Less);
        case TokenKind::LessEquals: return tree_operator(kComparison, BinaryOp::LessEqual);
        case TokenKind::Greater: return tree_operator(kComparison, BinaryOp::Greater);
        case TokenKind::GreaterEquals: return tree_operator(kComparison, BinaryOp::GreaterEqual);
        case TokenKind::Dalam: return lowered_operator(kComparison, intrinsic::apakah_dalam);
        case TokenKind::Bukan:
            if (next.kind != TokenKind::Dalam) return std::nullopt;
            return LevelOperator{kComparison, 2, std::nullopt, intrinsic::apakah_dalam, true, false};
        case TokenKind::DotDot: return LevelOperator{kRange, 1, std::nullopt, {}, false, true};
        case TokenKind::Plus: return tree_operator(kAdditive, BinaryOp::Add);
        case TokenKind::Minus: return tree_operator(kAdditive, BinaryOp::Subtract);
        case TokenKind::Star: return tree_operator(kMultiplicative, BinaryOp::Multiply);
        case TokenKind::Slash: return tree_operator(kMultiplicative, BinaryOp::Divide);
        case TokenKind::Percent: return tree_operator(kMultiplicative, BinaryOp::Modulo);
        case TokenKind::Caret: return tree_operator(kPower, BinaryOp::Power);
        case TokenKind::Identifier:
            if (token.text == intrinsic::op_bitor) return lowered_operator(kBitOr, intrinsic::bit_atau);
            if (token.text == intrinsic::op_bitxor) return lowered_operator(kBitXor, intrinsic::bit_xor);
            if (token.text == intrinsic::op_shl) return lowered_operator(kShift, intrinsic::bit_kiri);
            if (token.text == intrinsic::op_shr) return lowered_operator(kShift, intrinsic::bit_kanan);
            return std::nullopt;
        default: return std::nullopt;
    }
}

Expr build_binary_node(const LevelOperator& op, Expr left, Expr right, Span span) {
    if (op.range) return Expr::make_range(std::move(left), std::move(right), span);
    if (op.binary) return Expr::make_binary(std::move(left), *op.binary, std::move(right), span);
    Expr call = Expr::make_builtin_call(op.builtin, exprs(std::move(left), std::move(right)), span);
    if (op.negated) return Expr::make_unary(UnaryOp::Not, std::move(call), span);
    return call;
}

std::string_view trim_white_space(std::string_view text) {
    constexpr std::string_view kWhite = " \t\n\r\v\f";
    const size_t first = text.find_first_not_of(kWhite);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhite) - first + 1);
}

}  // namespace

const Token& Parser::peek_at(size_t offset) const {
    const size_t i = current_ + offset;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

// ---------------------------------------------------------------- operators

// expression -> binary(and) ( "<-" expression | { "atau" binary(and) } )
ParseResult<Expr> Parser::parse_expression() {
    auto guard = TRY(enter());
    Expr left = TRY(parse_binary(kAnd));
    if (check_identifier(intrinsic::op_chan)) {
        Span span = token_span(advance());
        Expr right = TRY(parse_expression());
        return Expr::make_builtin_call(intrinsic::saluran_kirim, exprs(std::move(left), std::move(right)), span);
    }
    std::vector<DepthGuard> depth;  // one per node wrapped around the left operand
    while (match_any({TokenKind::Atau})) {
        Span span = token_span(previous());
        depth.push_back(TRY(enter()));
        Expr right = TRY(parse_binary(kAnd));
        left = Expr::make_binary(std::move(left), BinaryOp::Or, std::move(right), span);
    }
    return left;
}

// binary(L) -> unary { op unary }, taking the operators of level L and tighter.
//
// One loop serves the eleven levels from "dan" to "^" (precedence climbing):
// an operator's right operand is read with the levels tighter than its own, so
// each level groups to the left exactly as a chain of one function per level
// would, at a fraction of the stack per nesting.  A ".." is taken only when the
// left operand holds nothing looser than the range (a primary or a tighter
// operator), so "a..b..c" leaves "..c" unread as the range level must.
ParseResult<Expr> Parser::parse_binary(int min_level) {
    Expr left = TRY(parse_unary());
    int left_level = kPrefix;
    std::vector<DepthGuard> depth;  // one per node wrapped around the left operand
    while (std::optional<LevelOperator> op = binary_operator(peek(), peek_at(1))) {
        if (op->level < min_level || (op->range && left_level <= kRange)) break;
        Span span = token_span(peek());
        for (int i = 0; i < op->tokens; ++i) advance();
        depth.push_back(TRY(enter()));
        Expr right = TRY(parse_binary(op->level + 1));
        left = build_binary_node(*op, std::move(left), std::move(right), span);
        left_level = op->level;
    }
    return left;
}

ParseResult<Expr> Parser::parse_additive() { return parse_binary(kAdditive); }

// unary -> ( "tunggu_hasil" | "volatil" ["*"] | "~" | "<-" | "*" | "-" | "bukan" ) unary
//        | ( "&" | "pinjam" ) borrow | ( "pindah" | "move" ) move | postfix
ParseResult<Expr> Parser::parse_unary() {
    auto guard = TRY(enter());
    if (match_any({TokenKind::TungguHasil})) {
        Span span = token_span(previous());
        Expr operand = TRY(parse_unary());
        return Expr::make_await(std::move(operand), span);
    }
    if (match_any({TokenKind::Volatil})) {
        Span span = token_span(previous());
        match_any({TokenKind::Star});
        Expr address = TRY(parse_unary());
        return Expr::make_volatile_read(std::move(address), span);
    }
    std::string_view prefix_builtin;
    if (check_identifier(intrinsic::op_bitnot)) prefix_builtin = intrinsic::bit_bukan;
    else if (check_identifier(intrinsic::op_chan)) prefix_builtin = intrinsic::saluran_terima;
    else if (check(TokenKind::Star)) prefix_builtin = intrinsic::deref_baca;
    if (!prefix_builtin.empty()) {
        Span span = token_span(advance());
        Expr operand = TRY(parse_unary());
        return Expr::make_builtin_call(prefix_builtin, exprs(std::move(operand)), span);
    }
    if (match_any({TokenKind::Ampersand, TokenKind::Pinjam})) return parse_borrow(token_span(previous()));
    if (peek().kind == TokenKind::Identifier && (peek().lexeme == "pindah" || peek().lexeme == "move"))
        return parse_move();
    if (match_any({TokenKind::Minus, TokenKind::Bukan})) {
        const UnaryOp op = previous().kind == TokenKind::Minus ? UnaryOp::Negate : UnaryOp::Not;
        const Span span = token_span(previous());
        Expr operand = TRY(parse_unary());
        return Expr::make_unary(op, std::move(operand), span);
    }
    return parse_postfix();
}

// borrow -> [ lifetime ] [ "mut" | "ubah" ] unary, after "&" or "pinjam" at `span`
ParseResult<Expr> Parser::parse_borrow(Span span) {
    if (peek().kind == TokenKind::Identifier && !peek().text.empty() && peek().text[0] == '\'') advance();
    bool is_mutable = false;
    if (match_any({TokenKind::Mutabel})) {
        is_mutable = true;
    } else if (check_identifier("ubah") && (peek_at(1).kind == TokenKind::LeftParen ||
                                            peek_at(1).kind == TokenKind::Identifier)) {
        advance();
        is_mutable = true;
    }
    Expr operand = TRY(parse_unary());

    if (operand.kind == ExprKind::Index) {
        const IndexExpr& index = operand.as<IndexExpr>();
        if (index.target->kind == ExprKind::Identifier && index.index->kind == ExprKind::String) {
            std::string object = index.target->as<IdentifierExpr>().name;
            std::string member = index.index->as<StringExpr>().value;
            return Expr::make_builtin_call(
                intrinsic::pinjam_field_rust,
                exprs(Expr::make_string(std::move(object), span), Expr::make_string(std::move(member), span),
                      Expr::make_boolean(is_mutable, span), std::move(operand)),
                span);
        }
    }
    if (operand.kind == ExprKind::Identifier) {
        std::string name = operand.as<IdentifierExpr>().name;
        return Expr::make_builtin_call(intrinsic::pinjam_rust,
                                       exprs(Expr::make_string(std::move(name), span),
                                             Expr::make_boolean(is_mutable, span), std::move(operand)),
                                       span);
    }
    return Expr::make_builtin_call(intrinsic::alamat_dari, exprs(std::move(operand)), span);
}

// move -> ( "pindah" | "move" ) ( "(" expression ")" | unary )
ParseResult<Expr> Parser::parse_move() {
    Span span = token_span(advance());
    Expr operand;
    if (match_any({TokenKind::LeftParen})) {
        operand = TRY(parse_expression());
        TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah pindah(...)"));
    } else {
        operand = TRY(parse_unary());
    }
    if (operand.kind != ExprKind::Identifier) return operand;
    std::string name = operand.as<IdentifierExpr>().name;
    return Expr::make_builtin_call(intrinsic::pindah_rust,
                                   exprs(Expr::make_string(std::move(name), span), std::move(operand)), span);
}

// ---------------------------------------------------------------- primaries

// postfix -> primary { call | initialiser | index | slice | member | path | "?" }
ParseResult<Expr> Parser::parse_postfix() {
    Expr primary = TRY(parse_primary());
    return parse_postfix_chain(std::move(primary));
}

ParseResult<Expr> Parser::parse_primary() {
    const Token& token = peek();
    const Span span = token_span(token);
    switch (token.kind) {
        case TokenKind::Fungsi:
            advance();
            return parse_function_expression();
        case TokenKind::Benar:
            advance();
            return Expr::make_boolean(true, span);
        case TokenKind::Salah:
            advance();
            return Expr::make_boolean(false, span);
        case TokenKind::Nihil:
            advance();
            return Expr::make_nil(span);
        case TokenKind::Atau:
            if (is_double_bar(token)) return parse_closure();
            break;
        case TokenKind::Cocokkan:
            if (is_match_ahead()) {
                advance();
                return parse_match();
            }
            return Expr::make_identifier(advance().lexeme, span);
        case TokenKind::Ini:
            advance();
            return Expr::make_this(span);
        case TokenKind::Identifier: {
            if (token.text == "lambda") return parse_lambda();
            if ((token.text == "pindah" || token.text == "move") &&
                (is_operator_identifier(peek_at(1), intrinsic::op_bitor) || is_double_bar(peek_at(1)))) {
                advance();
                return parse_closure();
            }
            if (token.text == intrinsic::op_bitor) return parse_closure();
            return Expr::make_identifier(advance().text, span);
        }
        case TokenKind::Number:
            return Expr::make_number(advance().number, span);
        case TokenKind::String: {
            std::string text = advance().text;
            if (text.starts_with(kFormatStringMarker))
                return parse_format_string(std::string_view(text).substr(kFormatStringMarker.size()), span);
            return Expr::make_string(std::move(text), span);
        }
        case TokenKind::LeftParen:
            return parse_parenthesized();
        case TokenKind::LeftBrace:
            return parse_map_literal();
        case TokenKind::LeftBracket:
            return parse_array_literal();
        default:
            break;
    }
    return Err(SyntaxError{fmt::format("Ekspresi tidak terduga '{}'", token.lexeme), token.line, token.column});
}

// lambda -> "lambda" [ name { "," name } ] ":" expression
ParseResult<Expr> Parser::parse_lambda() {
    Span span = token_span(advance());
    std::vector<std::string> params;
    if (!check(TokenKind::Colon)) {
        do {
            Token name = TRY(consume_identifier("Harapkan nama parameter pada lambda"));
            params.push_back(std::move(name.lexeme));
        } while (match_any({TokenKind::Comma}));
    }
    TRY(consume(TokenKind::Colon, "Harapkan ':' setelah parameter lambda"));
    Expr value = TRY(parse_expression());
    std::vector<Stmt> body;
    body.push_back(Stmt::make_return(std::move(value), span));
    return Expr::make_function(std::move(params), std::move(body), span);
}

// parenthesized -> "(" ")" | "(" expression ")" | "(" expression "," [ expression { "," expression } ] ")"
ParseResult<Expr> Parser::parse_parenthesized() {
    Span span = token_span(advance());
    if (match_any({TokenKind::RightParen})) return Expr::make_nil(span);
    Expr first = TRY(parse_expression());
    if (match_any({TokenKind::Comma})) {
        std::vector<Expr> elements;
        elements.push_back(std::move(first));
        if (!check(TokenKind::RightParen)) {
            do {
                elements.push_back(TRY(parse_expression()));
            } while (match_any({TokenKind::Comma}));
        }
        TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah tuple"));
        return Expr::make_array(std::move(elements), span);
    }
    TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah ekspresi"));
    return Expr::make_grouping(std::move(first), span);
}

// Whether the name key at the cursor starts a comprehension: an `untuk` comes
// before the first entry ends.
bool Parser::is_map_comprehension_ahead() const {
    int depth = 0;
    for (size_t i = current_; i < tokens_.size(); ++i) {
        switch (tokens_[i].kind) {
            case TokenKind::LeftParen:
            case TokenKind::LeftBrace:
            case TokenKind::LeftBracket:
                ++depth;
                break;
            case TokenKind::RightParen:
            case TokenKind::RightBrace:
            case TokenKind::RightBracket:
                if (depth == 0) return false;
                --depth;
                break;
            case TokenKind::Comma:
                if (depth == 0) return false;
                break;
            case TokenKind::Untuk:
                if (depth == 0) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// map -> "{" [ key ":" expression ( "untuk" comprehension | { "," key ":" expression } [","] ) ] "}"
ParseResult<Expr> Parser::parse_map_literal() {
    constexpr const char* kColonMessage = "Harapkan ':' antara kunci dan nilai kamus";
    Span span = token_span(advance());
    std::vector<std::pair<Expr, Expr>> entries;
    if (!check(TokenKind::RightBrace)) {
        // Outside a comprehension a bare name before ":" is a text key.
        Expr key;
        if (is_name_token(peek()) && peek_at(1).kind == TokenKind::Colon && !is_map_comprehension_ahead()) {
            Token name = advance();
            key = Expr::make_string(std::move(name.lexeme), token_span(name));
        } else {
            key = TRY(parse_expression());
        }
        TRY(consume(TokenKind::Colon, kColonMessage));
        Expr value = TRY(parse_expression());
        if (match_any({TokenKind::Untuk})) return parse_map_comprehension(std::move(key), std::move(value), span);
        entries.emplace_back(std::move(key), std::move(value));

        while (match_any({TokenKind::Comma}) && !check(TokenKind::RightBrace)) {
            if (is_name_token(peek())) {
                Token name = advance();
                key = Expr::make_string(std::move(name.lexeme), token_span(name));
            } else {
                key = TRY(parse_expression());
            }
            TRY(consume(TokenKind::Colon, kColonMessage));
            value = TRY(parse_expression());
            entries.emplace_back(std::move(key), std::move(value));
        }
    }
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' untuk menutup kamus"));
    return Expr::make_map(std::move(entries), span);
}

// { K: V untuk x dalam I [jika C] } becomes
//   (fungsi() { misal _kamus_komp = {}; untuk x dalam I { [jika C] _kamus_komp[K] = V }
//               kembalikan _kamus_komp })()
ParseResult<Expr> Parser::parse_map_comprehension(Expr key, Expr value, Span span) {
    Token var = TRY(consume_identifier("Harapkan nama variabel pada dict comprehension"));
    TRY(consume(TokenKind::Dalam, "Harapkan 'dalam'/'in' pada dict comprehension"));
    Expr iterable = TRY(parse_expression());
    std::optional<Expr> condition;
    if (match_any({TokenKind::Jika})) condition = TRY(parse_expression());
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' untuk menutup dict comprehension"));

    const std::string kResult(intrinsic::kamus_komp);
    Stmt loop_body = Stmt::make_assignment(
        AssignTarget::make_index(Expr::make_identifier(kResult, span), std::move(key)), AssignOp::Assign,
        std::move(value), span);
    if (condition) loop_body = Stmt::make_if(std::move(*condition), std::move(loop_body), {}, std::nullopt, span);

    std::vector<Stmt> body;
    body.push_back(Stmt::make_var_decl(kResult, false, Expr::make_map({}, span), span));
    body.push_back(Stmt::make_for_in(std::move(var.lexeme), std::move(iterable), std::move(loop_body), span));
    body.push_back(Stmt::make_return(Expr::make_identifier(kResult, span), span));
    return Expr::make_call(Expr::make_function({}, std::move(body), span), {}, span);
}

// ---------------------------------------------------------------- format strings

// f"teks {ekspresi:format} teks" becomes "teks " + ke_teks(ekspresi) + " teks":
// the pieces joined from the left, every node at the token's position.  The
// interpolated expressions are lexed and parsed afresh, positions counted
// within their braces.
ParseResult<Expr> Parser::parse_format_string(std::string_view text, Span span) {
    std::vector<Expr> parts;
    std::string literal;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '{' && i + 1 < n && text[i + 1] == '{') {
            literal.push_back('{');
            i += 2;
        } else if (c == '{') {
            if (!literal.empty()) {
                parts.push_back(Expr::make_string(std::move(literal), span));
                literal.clear();
            }
            std::string inner;
            int depth = 1;
            for (++i; i < n;) {
                const char d = text[i++];
                if (d == '}' && depth == 1) break;
                if (d == '}') --depth;
                else if (d == '{') ++depth;
                inner.push_back(d);
            }
            // A format suffix after the first colon is dropped, unless a
            // brace or a quote before that colon says it belongs to the expression.
            const size_t colon = inner.find(':');
            if (colon != std::string::npos && inner.find_first_of("{\"") > colon) inner.resize(colon);
            const std::string_view expression = trim_white_space(inner);
            if (expression.empty()) continue;

            auto tokens = TRY(Lexer(expression).tokenize());
            for (Token& token : tokens) token.source = span.source;  // a module's f-string stays the module's
            Parser inner_parser(std::move(tokens));
            inner_parser.depth_ = depth_;
            Expr value = TRY(inner_parser.parse_expression());
            parts.push_back(Expr::make_builtin_call(intrinsic::ke_teks, exprs(std::move(value)), span));
        } else if (c == '}' && i + 1 < n && text[i + 1] == '}') {
            literal.push_back('}');
            i += 2;
        } else {
            literal.push_back(c);
            ++i;
        }
    }
    if (!literal.empty() || parts.empty()) parts.push_back(Expr::make_string(std::move(literal), span));

    // The chain is as deep as it has parts; it counts against the nesting cap.
    std::vector<DepthGuard> depth;
    Expr result = std::move(parts.front());
    // A chain that starts with a text is joined in one buffer; one that starts
    // with a value starts with an empty text instead, which adds nothing to
    // the result and is not counted as a part.
    if (parts.size() > 1 && result.kind != ExprKind::String)
        result = Expr::make_binary(Expr::make_string(std::string(), span), BinaryOp::Add, std::move(result), span);
    for (size_t k = 1; k < parts.size(); ++k) {
        depth.push_back(TRY(enter()));
        result = Expr::make_binary(std::move(result), BinaryOp::Add, std::move(parts[k]), span);
    }
    return result;
}

// ---------------------------------------------------------------- postfix chains

ParseResult<Expr> Parser::parse_postfix_chain(Expr expr) {
    std::vector<DepthGuard> depth;
    while (true) {
        // vec![...], vektor![...], daftar![...] are list literals.
        if (check(TokenKind::Bukan) && peek_at(1).kind == TokenKind::LeftBracket &&
            expr.kind == ExprKind::Identifier) {
            const std::string& name = expr.as<IdentifierExpr>().name;
            if (name == "vektor" || name == "daftar" || name == "vec") {
                advance();
                expr = TRY(parse_array_literal());
                continue;
            }
        }
        // name!(...) is the call name(...).
        if (check(TokenKind::Bukan) && peek_at(1).kind == TokenKind::LeftParen) advance();

        if (match_any({TokenKind::LeftParen})) {
            Span span = token_span(previous());
            std::vector<Expr> arguments = TRY(parse_call_arguments());
            expr = Expr::make_call(std::move(expr), std::move(arguments), span);
        } else if (check(TokenKind::LeftBrace) && expr.kind == ExprKind::Identifier &&
                   !expr.as<IdentifierExpr>().name.empty() && expr.as<IdentifierExpr>().name[0] >= 'A' &&
                   expr.as<IdentifierExpr>().name[0] <= 'Z' && peek_at(2).kind == TokenKind::Colon) {
            expr = TRY(parse_struct_initializer(std::move(expr)));
        } else if (match_any({TokenKind::LeftBracket})) {
            expr = TRY(parse_index_or_slice(std::move(expr)));
        } else if (match_any({TokenKind::Dot})) {
            Span span = token_span(previous());
            Token member = TRY(consume_member_name("Harapkan nama properti setelah '.'"));
            expr = Expr::make_index(std::move(expr), Expr::make_string(std::move(member.lexeme), span), span);
        } else if (match_any({TokenKind::Colon})) {
            if (!match_any({TokenKind::Colon})) {
                // A single ":" belongs to the caller (a map entry, a slice).
                --current_;
                return expr;
            }
            Span span = token_span(previous());
            Token name = TRY(consume_identifier("Harapkan nama varian enum setelah '::'"));
            expr = Expr::make_index(std::move(expr), Expr::make_string(std::move(name.lexeme), span), span);
        } else if (match_any({TokenKind::Question})) {
            expr = Expr::make_try(std::move(expr), token_span(previous()));
        } else {
            return expr;
        }
        depth.push_back(TRY(enter()));
    }
}

// arguments -> [ argument { "," argument } ] ")"      argument -> name "=" expression | expression
ParseResult<std::vector<Expr>> Parser::parse_call_arguments() {
    std::vector<Expr> arguments;
    if (!check(TokenKind::RightParen)) {
        do {
            if (is_name_token(peek()) && peek_at(1).kind == TokenKind::Equals) {
                Token name = advance();
                advance();
                Expr value = TRY(parse_expression());
                arguments.push_back(keyword_argument(std::move(name.lexeme), std::move(value), token_span(name)));
            } else {
                arguments.push_back(TRY(parse_expression()));
            }
        } while (match_any({TokenKind::Comma}));
    }
    TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah argumen fungsi"));
    return arguments;
}

// initialiser -> "{" { member ":" expression ( "," | ";" ) } "}"
ParseResult<Expr> Parser::parse_struct_initializer(Expr callee) {
    Span span = token_span(advance());
    std::vector<Expr> fields;
    while (!check(TokenKind::RightBrace) && !is_at_end()) {
        Token name = TRY(consume_member_name("Harapkan nama field pada inisialisasi struktur"));
        TRY(consume(TokenKind::Colon, "Harapkan ':' setelah nama field struktur"));
        Expr value = TRY(parse_expression());
        fields.push_back(keyword_argument(std::move(name.lexeme), std::move(value), token_span(name)));
        if (!match_any({TokenKind::Comma, TokenKind::Semicolon})) break;
    }
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' setelah inisialisasi struktur"));
    return Expr::make_call(std::move(callee), std::move(fields), span);
}

// After "[": index -> expression "]"; slice -> [ start ] ":" [ end ] [ ":" [ step ] ] "]"
ParseResult<Expr> Parser::parse_index_or_slice(Expr target) {
    Span span = token_span(previous());
    Expr start;
    if (match_any({TokenKind::Colon})) {
        start = Expr::make_nil(span);
    } else {
        Expr first = TRY(parse_expression());
        if (!match_any({TokenKind::Colon})) {
            TRY(consume(TokenKind::RightBracket, "Harapkan ']' setelah indeks"));
            return Expr::make_index(std::move(target), std::move(first), span);
        }
        start = std::move(first);
    }
    Expr end;
    if (check(TokenKind::RightBracket) || check(TokenKind::Colon)) end = Expr::make_nil(span);
    else end = TRY(parse_expression());
    Expr step;
    if (!match_any({TokenKind::Colon}) || check(TokenKind::RightBracket)) step = Expr::make_number(1, span);
    else step = TRY(parse_expression());
    TRY(consume(TokenKind::RightBracket, "Harapkan ']' setelah irisan (slice)"));
    return Expr::make_builtin_call(
        intrinsic::iris_koleksi, exprs(std::move(target), std::move(start), std::move(end), std::move(step)), span);
}

// ---------------------------------------------------------------- closures

// closure -> ( "||" | "|" [ param { "," param } [","] ] "|" ) [ "->" type ] ( block | expression )
// param -> [ "mut" ] name [ ":" type ]
ParseResult<Expr> Parser::parse_closure() {
    const bool double_bar = is_double_bar(peek());
    Span span = token_span(advance());
    std::vector<std::string> params;
    if (!double_bar) {
        while (!check_identifier(intrinsic::op_bitor) && !is_at_end()) {
            match_any({TokenKind::Mutabel});
            Token name = TRY(consume_identifier("Harapkan nama parameter dalam closure '|...|'"));
            params.push_back(std::move(name.lexeme));
            if (match_any({TokenKind::Colon})) TRY(parse_type());
            if (!match_any({TokenKind::Comma})) break;
        }
        if (!check_identifier(intrinsic::op_bitor))
            return Err(error_here("Harapkan '|' untuk menutup daftar parameter closure"));
        advance();
    }
    TRY(skip_return_type());

    std::vector<Stmt> body;
    if (check(TokenKind::LeftBrace)) {
        body = make_implicit_return(TRY(parse_block()));
    } else {
        Expr value = TRY(parse_expression());
        body.push_back(Stmt::make_return(std::move(value), span));
    }
    return Expr::make_function(std::move(params), std::move(body), span);
}

// function_expression -> "fungsi" "(" parameters ")" [ "->" type ] block
ParseResult<Expr> Parser::parse_function_expression() {
    Span span = token_span(previous());
    TRY(consume(TokenKind::LeftParen, "Harapkan '(' setelah 'fungsi'"));
    ParameterList parameters = TRY(parse_parameters());
    TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah daftar parameter"));
    TRY(skip_return_type());
    std::vector<Stmt> block = TRY(parse_block());

    std::vector<Stmt> body = std::move(parameters.guards);
    body.reserve(body.size() + block.size());
    for (Stmt& stmt : block) body.push_back(std::move(stmt));
    return Expr::make_function(std::move(parameters.params), std::move(body), span);
}

// ---------------------------------------------------------------- list literals

// array -> "[" [ expression ( ";" expression | "untuk" comprehension | { "," expression } [","] ) ] "]"
ParseResult<Expr> Parser::parse_array_literal() {
    Token open = TRY(consume(TokenKind::LeftBracket, "Harapkan '['"));
    const Span span = token_span(open);
    std::vector<Expr> elements;
    if (!check(TokenKind::RightBracket)) {
        Expr first = TRY(parse_expression());
        if (match_any({TokenKind::Semicolon})) {
            Expr count = TRY(parse_expression());
            TRY(consume(TokenKind::RightBracket, "Harapkan ']' setelah ekspresi pengulangan array"));
            return Expr::make_builtin_call(intrinsic::ulang_elemen, exprs(std::move(first), std::move(count)), span);
        }
        if (match_any({TokenKind::Untuk})) return parse_list_comprehension(std::move(first), span);
        elements.push_back(std::move(first));
        while (match_any({TokenKind::Comma}) && !check(TokenKind::RightBracket))
            elements.push_back(TRY(parse_expression()));
    }
    TRY(consume(TokenKind::RightBracket, "Harapkan ']' untuk menutup daftar"));
    return Expr::make_array(std::move(elements), span);
}

// [e untuk x dalam xs jika c untuk y dalam ys ...] becomes
//   (fungsi() { misal _hasil_komp = []
//               untuk x dalam xs { jika c { untuk y dalam ys { tambah(_hasil_komp, e) } } }
//               kembalikan _hasil_komp })()
ParseResult<Expr> Parser::parse_list_comprehension(Expr element, Span span) {
    struct Clause {
        std::string var_name;
        Expr iterable;
        std::optional<Expr> condition;
    };
    std::vector<Clause> clauses;
    std::vector<DepthGuard> depth;  // the loops nest one level per clause
    do {
        depth.push_back(TRY(enter()));
        Token var = TRY(consume_identifier("Harapkan nama variabel pada list comprehension"));
        TRY(consume(TokenKind::Dalam, "Harapkan 'dalam'/'in' pada list comprehension"));
        Expr iterable = TRY(parse_expression());
        std::optional<Expr> condition;
        if (match_any({TokenKind::Jika})) condition = TRY(parse_expression());
        clauses.push_back(Clause{std::move(var.lexeme), std::move(iterable), std::move(condition)});
    } while (match_any({TokenKind::Untuk}));
    TRY(consume(TokenKind::RightBracket, "Harapkan ']' untuk menutup list comprehension"));

    const std::string kResult(intrinsic::hasil_komp);
    Stmt loop = Stmt::make_expression(Expr::make_builtin_call(
        intrinsic::tambah, exprs(Expr::make_identifier(kResult, span), std::move(element)), span));
    for (auto clause = clauses.rbegin(); clause != clauses.rend(); ++clause) {
        if (clause->condition)
            loop = Stmt::make_if(std::move(*clause->condition), std::move(loop), {}, std::nullopt, span);
        loop = Stmt::make_for_in(std::move(clause->var_name), std::move(clause->iterable), std::move(loop), span);
    }

    std::vector<Stmt> body;
    body.push_back(Stmt::make_var_decl(kResult, false, Expr::make_array({}, span), span));
    body.push_back(std::move(loop));
    body.push_back(Stmt::make_return(Expr::make_identifier(kResult, span), span));
    return Expr::make_call(Expr::make_function({}, std::move(body), span), {}, span);
}

}  // namespace tarvo
