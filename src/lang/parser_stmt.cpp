// Statement grammar: control flow, assignment and expression statements, try,
// throw and with, and the concurrency statements (go, defer, select).
//
// Statements that have no node of their own are lowered here into plain nodes:
// `dengan` into a declaration, a try/catch and calls of the context builtins;
// `jalan`/`tunda` into a builtin call taking a parameterless function; select
// into one builtin call whose arguments are case maps; `*p = v` into a call of
// the pointer-write builtin; `a, b := <-ch` into the receive-with-flag builtin.
// Every call a lowering introduces is marked `builtin`, so a program that
// defines a function or variable under the same name does not capture it (a
// rewrite of a call the program itself spelled by name keeps calling by name).
//
// The contextual words (dengan, tunda, jalan, pilih_saluran and their English
// twins) are recognised only at the start of a statement and only by their
// spelling; everywhere else they are ordinary names.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lang/intrinsics.hpp"
#include "lang/parser.hpp"

namespace tarvo {
namespace {

bool is_chan_op(const Token& token) {
    return token.kind == TokenKind::Identifier && token.text == intrinsic::op_chan;
}

bool kind_in(TokenKind kind, std::initializer_list<TokenKind> kinds) {
    for (TokenKind k : kinds)
        if (k == kind) return true;
    return false;
}

// Whether `e` is a call of the name `name` with exactly one argument.
bool is_unary_call_of(const Expr& e, std::string_view name) {
    if (e.kind != ExprKind::Call) return false;
    const auto& call = e.as<CallExpr>();
    return call.callee->kind == ExprKind::Identifier &&
           call.callee->as<IdentifierExpr>().name == name && call.arguments.size() == 1;
}

// A rewrite of a call targets the builtin exactly when the call it rewrites
// did: `*p = v` (the lowered `*p`) writes through the builtin even when the
// program has its own `_deref_tulis`, while a call the program spelled out by
// name stays a lookup by name.
Expr rewrite_call(bool builtin, std::string_view name, std::vector<Expr> arguments, Span span) {
    Expr out = Expr::make_builtin_call(name, std::move(arguments), span);
    out.as<CallExpr>().builtin = builtin;
    return out;
}

}  // namespace

// statement -> if | match | with | unsafe | defer | go | select | volatile
//            | while | for | loop | return | break | continue | block
//            | assignment-or-expression
ParseResult<Stmt> Parser::parse_statement() {
    auto guard = TRY(enter());
    // The unsafe marker leaves no trace: dispatch restarts after it.
    for (;;) {
        if (match_any({TokenKind::Jika})) {
            Span span = token_span(previous());
            if (match_any({TokenKind::Misal})) return parse_if_let_statement(span);
            return parse_if_statement(span);
        }
        if (peek().kind == TokenKind::Cocokkan && is_match_ahead()) {
            advance();
            Expr match = TRY(parse_match());
            match_any({TokenKind::Semicolon});
            return Stmt::make_expression(std::move(match));
        }
        if (is_name_token(peek())) {
            const std::string& word = peek().lexeme;
            TokenKind next = peek_at(1).kind;
            if (word == "with" || word == "dengan") return parse_with_statement();
            if (word == "unsafe" || word == "tidak_aman") {
                advance();
                if (check(TokenKind::LeftBrace)) return parse_block_or_statement();
                continue;
            }
            if ((word == "tunda" || word == "defer") &&
                !kind_in(next, {TokenKind::Equals, TokenKind::RightParen, TokenKind::Comma,
                                TokenKind::Colon, TokenKind::Dot, TokenKind::Semicolon}))
                return parse_deferred_body_statement(intrinsic::daftar_tunda);
            if ((word == "go" || word == "jalan") &&
                !kind_in(next, {TokenKind::Equals, TokenKind::LeftParen, TokenKind::RightParen,
                                TokenKind::Comma, TokenKind::Colon, TokenKind::Dot,
                                TokenKind::Semicolon}))
                return parse_deferred_body_statement(intrinsic::jalan_goroutine);
            if ((word == "select" || word == "pilih_saluran") && next == TokenKind::LeftBrace)
                return parse_select_statement();
        }
        if (match_any({TokenKind::Volatil})) return parse_volatile_statement();
        if (match_any({TokenKind::Selama})) return parse_while_statement();
        if (match_any({TokenKind::Untuk})) return parse_for_statement();
        if (match_any({TokenKind::Ulang})) {
            Span span = token_span(previous());
            Stmt body = TRY(parse_block_or_statement());
            return Stmt::make_loop(std::move(body), span);
        }
        if (match_any({TokenKind::Kembalikan})) return parse_return_statement();
        if (match_any({TokenKind::Berhenti})) {
            Span span = token_span(previous());
            match_any({TokenKind::Semicolon});
            return Stmt::make_break(span);
        }
        if (match_any({TokenKind::Lanjut})) {
            Span span = token_span(previous());
            match_any({TokenKind::Semicolon});
            return Stmt::make_continue(span);
        }
        if (check(TokenKind::LeftBrace)) return parse_block_or_statement();
        return parse_assignment_or_expression();
    }
}

// if -> 'jika' expr body { ('kalau' | 'lainnya' 'jika') expr body } [ 'lainnya' body ]
ParseResult<Stmt> Parser::parse_if_statement(Span span) {
    Expr condition = TRY(parse_expression());
    Stmt then_branch = TRY(parse_block_or_statement());
    std::vector<std::pair<Expr, Stmt>> elifs;
    for (;;) {
        bool elif = match_any({TokenKind::Kalau});
        if (!elif && peek().kind == TokenKind::Lainnya && peek_at(1).kind == TokenKind::Jika) {
            advance();
            advance();
            elif = true;
        }
        if (!elif) break;
        Expr elif_condition = TRY(parse_expression());
        Stmt elif_body = TRY(parse_block_or_statement());
        elifs.emplace_back(std::move(elif_condition), std::move(elif_body));
    }
    std::optional<Stmt> else_branch;
    if (match_any({TokenKind::Lainnya})) else_branch = TRY(parse_block_or_statement());
    return Stmt::make_if(std::move(condition), std::move(then_branch), std::move(elifs),
                         std::move(else_branch), span);
}

// if-let -> 'jika' 'misal' pattern '=' expr body [ 'lainnya' body ]
// The else body is a whole statement, so «lainnya jika ...» nests a new if.
ParseResult<Stmt> Parser::parse_if_let_statement(Span span) {
    Pattern pattern = TRY(parse_pattern());
    TRY(consume(TokenKind::Equals, "Harapkan '=' setelah pola pada 'jika misal'"));
    Expr value = TRY(parse_expression());
    Stmt then_branch = TRY(parse_block_or_statement());
    std::optional<Stmt> else_branch;
    if (match_any({TokenKind::Lainnya})) else_branch = TRY(parse_block_or_statement());
    return Stmt::make_if_let(std::move(pattern), std::move(value), std::move(then_branch),
                             std::move(else_branch), span);
}

// while -> 'selama' expr body
//        | 'selama' ('misal' | 'tetap') pattern '=' expr body
// The while-let form becomes `ulang { jika misal p = v body lainnya berhenti }`.
ParseResult<Stmt> Parser::parse_while_statement() {
    Span span = token_span(previous());
    if (match_any({TokenKind::Misal, TokenKind::Tetap})) {
        Pattern pattern = TRY(parse_pattern());
        TRY(consume(TokenKind::Equals, "Harapkan '=' setelah pola pada 'selama buat'"));
        Expr value = TRY(parse_expression());
        Stmt body = TRY(parse_block_or_statement());
        Stmt if_let = Stmt::make_if_let(std::move(pattern), std::move(value), std::move(body),
                                        Stmt::make_break(span), span);
        return Stmt::make_loop(std::move(if_let), span);
    }
    Expr condition = TRY(parse_expression());
    Stmt body = TRY(parse_block_or_statement());
    return Stmt::make_while(std::move(condition), std::move(body), span);
}

// for -> 'untuk' name 'dalam' expr body
ParseResult<Stmt> Parser::parse_for_statement() {
    Span span = token_span(previous());
    Token name = TRY(consume_identifier("Harapkan nama variabel pada perulangan 'untuk'"));
    TRY(consume(TokenKind::Dalam, "Harapkan 'dalam' setelah nama variabel pada perulangan 'untuk'"));
    Expr iterable = TRY(parse_expression());
    Stmt body = TRY(parse_block_or_statement());
    return Stmt::make_for_in(name.lexeme, std::move(iterable), std::move(body), span);
}

// return -> 'kembalikan' [ expr { ',' expr } ] [';']
// Several values return one list of them.
ParseResult<Stmt> Parser::parse_return_statement() {
    Span span = token_span(previous());
    std::optional<Expr> value;
    if (!check(TokenKind::Semicolon) && !check(TokenKind::RightBrace) && !is_at_end()) {
        Expr first = TRY(parse_expression());
        if (match_any({TokenKind::Comma})) {
            std::vector<Expr> values;
            values.push_back(std::move(first));
            do {
                values.push_back(TRY(parse_expression()));
            } while (match_any({TokenKind::Comma}));
            value = Expr::make_array(std::move(values), span);
        } else {
            value = std::move(first);
        }
    }
    match_any({TokenKind::Semicolon});
    return Stmt::make_return(std::move(value), span);
}

// volatile -> 'volatil' ['*'] additive [ '=' expr ] [';']
ParseResult<Stmt> Parser::parse_volatile_statement() {
    Span span = token_span(previous());
    match_any({TokenKind::Star});
    Expr address = TRY(parse_additive());
    if (match_any({TokenKind::Equals})) {
        Expr value = TRY(parse_expression());
        match_any({TokenKind::Semicolon});
        return Stmt::make_volatile_write(std::move(address), std::move(value), span);
    }
    match_any({TokenKind::Semicolon});
    return Stmt::make_expression(Expr::make_volatile_read(std::move(address), span));
}

// assignment-or-expression -> name ':' '=' expr
//                           | name { ',' name } [':'] '=' multi-value
//                           | expr [ ('=' | '+=' | '-=' | '*=' | '/=') expr ] [';']
ParseResult<Stmt> Parser::parse_assignment_or_expression() {
    Expr e = TRY(parse_expression());
    if (e.kind == ExprKind::Identifier) {
        const std::string& name = e.as<IdentifierExpr>().name;
        if (peek().kind == TokenKind::Colon && peek_at(1).kind == TokenKind::Equals) {
            advance();
            advance();
            Expr value = TRY(parse_expression());
            match_any({TokenKind::Semicolon});
            return Stmt::make_var_decl(name, false, std::move(value), e.span);
        }
        if (match_any({TokenKind::Comma})) {
            std::vector<std::string> names{name};
            do {
                Token next = TRY(consume_identifier("Harapkan nama variabel setelah ','"));
                names.push_back(next.lexeme);
            } while (match_any({TokenKind::Comma}));
            match_any({TokenKind::Colon});
            TRY(consume(TokenKind::Equals, "Harapkan ':=' atau '=' setelah daftar variabel"));
            Expr value = TRY(parse_multi_value(names.size(), e.span));
            match_any({TokenKind::Semicolon});
            return Stmt::make_destructure_decl(std::move(names), std::move(value), false, e.span);
        }
    }

    if (!match_any({TokenKind::Equals, TokenKind::PlusEquals, TokenKind::MinusEquals,
                    TokenKind::StarEquals, TokenKind::SlashEquals})) {
        match_any({TokenKind::Semicolon});
        return Stmt::make_expression(std::move(e));
    }
    const Token op_token = previous();
    const Span span = token_span(op_token);
    AssignOp op = AssignOp::Assign;
    switch (op_token.kind) {
        case TokenKind::PlusEquals: op = AssignOp::PlusAssign; break;
        case TokenKind::MinusEquals: op = AssignOp::MinusAssign; break;
        case TokenKind::StarEquals: op = AssignOp::StarAssign; break;
        case TokenKind::SlashEquals: op = AssignOp::SlashAssign; break;
        default: break;
    }

    if (is_unary_call_of(e, intrinsic::deref_baca)) {
        // The write builtin takes no operator, so `*p += v` combines first:
        // it writes `*p + v` (the pointer expression is evaluated twice).
        const bool builtin = e.as<CallExpr>().builtin;
        Expr value = TRY(parse_expression());
        match_any({TokenKind::Semicolon});
        std::vector<Expr> args;
        args.push_back(clone_expr(e.as<CallExpr>().arguments[0]));
        if (op == AssignOp::Assign) {
            args.push_back(std::move(value));
        } else {
            BinaryOp combine = op == AssignOp::PlusAssign    ? BinaryOp::Add
                               : op == AssignOp::MinusAssign ? BinaryOp::Subtract
                               : op == AssignOp::StarAssign  ? BinaryOp::Multiply
                                                             : BinaryOp::Divide;
            args.push_back(Expr::make_binary(std::move(e), combine, std::move(value), span));
        }
        return Stmt::make_expression(rewrite_call(builtin, intrinsic::deref_tulis, std::move(args), span));
    }

    AssignTarget target;
    if (e.kind == ExprKind::Identifier) {
        target = AssignTarget::make_variable(e.as<IdentifierExpr>().name);
    } else if (e.kind == ExprKind::Index) {
        auto& index = e.as<IndexExpr>();
        target = AssignTarget::make_index(std::move(*index.target), std::move(*index.index));
    } else {
        return Err(SyntaxError{
            "Target penugasan tidak valid (hanya variabel, elemen indeks, atau dereferensi "
            "pointer *ptr)",
            e.span.line, e.span.column});
    }
    Expr value = TRY(parse_expression());
    match_any({TokenKind::Semicolon});
    return Stmt::make_assignment(std::move(target), op, std::move(value), span);
}

// multi-value -> expr { ',' expr }
// Two names taking a single receive `<-ch` receive the value with its flag.
ParseResult<Expr> Parser::parse_multi_value(size_t count, Span span) {
    Expr first = TRY(parse_expression());
    if (match_any({TokenKind::Comma})) {
        std::vector<Expr> values;
        values.push_back(std::move(first));
        do {
            values.push_back(TRY(parse_expression()));
        } while (match_any({TokenKind::Comma}));
        return Expr::make_array(std::move(values), span);
    }
    if (count == 2 && is_unary_call_of(first, intrinsic::saluran_terima)) {
        auto& call = first.as<CallExpr>();
        std::vector<Expr> args;
        args.push_back(std::move(call.arguments[0]));
        return rewrite_call(call.builtin, intrinsic::saluran_terima_ok, std::move(args), first.span);
    }
    return first;
}

// try -> 'coba' body 'tangkap' [ '(' ] [ name ] [ ')' ] body
// (the `coba` keyword is consumed by the declaration rule)
ParseResult<Stmt> Parser::parse_try_statement() {
    Span span = token_span(previous());
    Stmt try_block = TRY(parse_block_or_statement());
    TRY(consume(TokenKind::Tangkap, "Harapkan 'tangkap' setelah blok 'coba'"));
    bool parenthesised = match_any({TokenKind::LeftParen});
    std::string error_var = "galat";
    if (is_name_token(peek())) error_var = advance().lexeme;
    if (parenthesised) TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah variabel galat"));
    Stmt catch_block = TRY(parse_block_or_statement());
    return Stmt::make_try_catch(std::move(try_block), std::move(error_var), std::move(catch_block),
                                span);
}

// throw -> 'lempar' expr [';']
ParseResult<Stmt> Parser::parse_throw_statement() {
    Span span = token_span(previous());
    Expr value = TRY(parse_expression());
    match_any({TokenKind::Semicolon});
    return Stmt::make_throw(std::move(value), span);
}

// with -> ('dengan' | 'with') expr [ 'sebagai' name ] body
// becomes
//   {
//       misal N = _konteks_masuk(expr)
//       coba body tangkap _galat_konteks { _konteks_keluar(N); lempar _galat_konteks }
//       _konteks_keluar(N)
//   }
// so the exit runs once whether the body ends normally or fails.
ParseResult<Stmt> Parser::parse_with_statement() {
    const Span span = token_span(advance());
    Expr context = TRY(parse_expression());
    std::string name(intrinsic::sumber_konteks);
    if (match_any({TokenKind::Sebagai})) {
        Token token = TRY(consume_identifier("Harapkan nama variabel setelah 'sebagai' pada 'dengan'"));
        name = token.lexeme;
    }
    Stmt body = TRY(parse_block_or_statement());

    auto exit_call = [&] {
        std::vector<Expr> args;
        args.push_back(Expr::make_identifier(name, span));
        return Stmt::make_expression(Expr::make_builtin_call(intrinsic::konteks_keluar, std::move(args), span));
    };

    std::vector<Expr> enter_args;
    enter_args.push_back(std::move(context));
    std::vector<Stmt> catch_body;
    catch_body.push_back(exit_call());
    catch_body.push_back(Stmt::make_throw(Expr::make_identifier(std::string(intrinsic::galat_konteks), span), span));

    std::vector<Stmt> statements;
    statements.push_back(Stmt::make_var_decl(
        name, false, Expr::make_builtin_call(intrinsic::konteks_masuk, std::move(enter_args), span), span));
    statements.push_back(Stmt::make_try_catch(std::move(body), std::string(intrinsic::galat_konteks),
                                              Stmt::make_block(std::move(catch_body), span), span));
    statements.push_back(exit_call());
    return Stmt::make_block(std::move(statements), span);
}

// go    -> ('jalan' | 'go') body      becomes _jalan_goroutine(fungsi() { body })
// defer -> ('tunda' | 'defer') body   becomes _daftar_tunda(fungsi() { body })
ParseResult<Stmt> Parser::parse_deferred_body_statement(std::string_view builtin) {
    const Span span = token_span(advance());
    std::vector<Stmt> body;
    body.push_back(TRY(parse_block_or_statement()));
    std::vector<Expr> args;
    args.push_back(Expr::make_function({}, std::move(body), span));
    return Stmt::make_expression(Expr::make_builtin_call(builtin, std::move(args), span));
}

namespace {

std::pair<Expr, Expr> case_entry(std::string_view key, Expr value, Span span) {
    return {Expr::make_string(std::string(key), span), std::move(value)};
}

std::pair<Expr, Expr> case_kind(std::string_view kind, Span span) {
    return case_entry(intrinsic::select_kind, Expr::make_string(std::string(kind), span), span);
}

}  // namespace

// select -> ('pilih_saluran' | 'select') '{' { case [',' | ';'] } '}'
// case   -> ['case' | 'kasus'] ( default | timeout | receive | send ) tail
// Becomes _eksekusi_pilih_saluran(case-map, ...): one map per case, whose keys
// ("jenis", "saluran", "nilai", "aksi") the select executor reads.
ParseResult<Stmt> Parser::parse_select_statement() {
    const Span span = token_span(advance());
    TRY(consume(TokenKind::LeftBrace, "Harapkan '{' setelah 'pilih_saluran'/'select'"));
    std::vector<Expr> cases;
    for (;;) {
        if (check(TokenKind::RightBrace) || is_at_end()) {
            TRY(consume(TokenKind::RightBrace, "Harapkan '}' untuk menutup 'pilih_saluran'"));
            break;
        }
        if (match_any({TokenKind::Semicolon, TokenKind::Comma})) continue;

        const Span case_span = token_span(peek());
        if (is_name_token(peek()) && (peek().lexeme == "case" || peek().lexeme == "kasus")) advance();

        std::vector<std::pair<Expr, Expr>> entries;
        auto action = [&](std::vector<std::string> params) -> ParseResult<Expr> {
            std::vector<Stmt> body;
            body.push_back(TRY(parse_select_case_tail()));
            return Expr::make_function(std::move(params), std::move(body), case_span);
        };
        const std::string& word = peek().lexeme;

        if (is_name_token(peek()) && (word == "_" || word == "default" || word == "bawaan")) {
            advance();
            Expr aksi = TRY(action({}));
            entries.push_back(case_kind(intrinsic::select_default, case_span));
            entries.push_back(case_entry(intrinsic::select_action, std::move(aksi), case_span));
        } else if (is_name_token(peek()) &&
                   (word == "after" || word == "timeout" || word == "setelah_waktu") &&
                   peek_at(1).kind == TokenKind::LeftParen) {
            advance();
            TRY(consume(TokenKind::LeftParen, "Harapkan '(' setelah 'setelah_waktu'"));
            Expr duration = TRY(parse_expression());
            TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah durasi timeout"));
            Expr aksi = TRY(action({}));
            entries.push_back(case_kind(intrinsic::select_timeout, case_span));
            entries.push_back(case_entry(intrinsic::select_value, std::move(duration), case_span));
            entries.push_back(case_entry(intrinsic::select_action, std::move(aksi), case_span));
        } else {
            match_any({TokenKind::Misal, TokenKind::Tetap});
            std::optional<std::string> receive_param;
            Expr channel;
            if (is_name_token(peek()) &&
                (peek_at(1).kind == TokenKind::Equals ||
                 (peek_at(1).kind == TokenKind::Colon &&
                  peek_at(2).kind == TokenKind::Equals))) {
                receive_param = advance().lexeme;
                match_any({TokenKind::Colon});
                TRY(consume(TokenKind::Equals, "Harapkan '=' pada kasus pilih_saluran"));
                if (is_chan_op(peek())) advance();
                channel = TRY(parse_postfix());
            } else if (is_chan_op(peek())) {
                advance();
                receive_param = "_";
                channel = TRY(parse_postfix());
            }
            if (receive_param) {
                Expr aksi = TRY(action({*receive_param}));
                entries.push_back(case_kind(intrinsic::select_receive, case_span));
                entries.push_back(case_entry(intrinsic::select_channel, std::move(channel), case_span));
                entries.push_back(case_entry(intrinsic::select_action, std::move(aksi), case_span));
            } else {
                channel = TRY(parse_postfix());
                if (is_chan_op(peek())) advance();
                Expr value = TRY(parse_expression());
                Expr aksi = TRY(action({}));
                entries.push_back(case_kind(intrinsic::select_send, case_span));
                entries.push_back(case_entry(intrinsic::select_channel, std::move(channel), case_span));
                entries.push_back(case_entry(intrinsic::select_value, std::move(value), case_span));
                entries.push_back(case_entry(intrinsic::select_action, std::move(aksi), case_span));
            }
        }
        cases.push_back(Expr::make_map(std::move(entries), case_span));
    }
    return Stmt::make_expression(
        Expr::make_builtin_call(intrinsic::eksekusi_pilih_saluran, std::move(cases), span));
}

// tail -> [ '=>' | ':' ] body [ ',' | ';' ]
ParseResult<Stmt> Parser::parse_select_case_tail() {
    match_any({TokenKind::FatArrow, TokenKind::Colon});
    Stmt body = TRY(parse_block_or_statement());
    match_any({TokenKind::Comma, TokenKind::Semicolon});
    return body;
}

}  // namespace tarvo
