// Declarations: the rule for every statement position of a program or a block,
// and the declaration forms it dispatches to.
//
// `parse_declaration` reads the attribute and decorator list, then picks the form
// from the leading keyword or contextual word; whatever is no declaration goes to
// `parse_statement`.  The language is dynamically typed, so types, generic lists,
// return types, where clauses and borrow or mutability markers are read in full
// and dropped; only typed struct fields and C union fields keep their type text.
//
// Several forms are lowered here into ordinary nodes, and the interpreter relies
// on their shapes:
//   - a parameter default becomes the guard `jika p == nihil { p = default }` at
//     the head of the body;
//   - a receiver method becomes an `ImplDecl` with one method whose body first
//     binds the named receiver to `ini`;
//   - a trait with default bodies becomes an `ImplDecl` whose trait name is
//     "__trait_def__:" followed by every method name;
//   - a C union becomes a variable bound to a call of the builtin
//     `_definisi_union_c`;
//   - a from-import becomes a destructuring of a map built by a function that
//     imports the module under a hidden name and is called at once;
//   - a macro becomes an ordinary function.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "lang/intrinsics.hpp"
#include "lang/parser.hpp"

namespace tarvo {

namespace {

// Contextual words are plain identifiers that mean something only at certain
// places; they are matched by their spelling exactly.
bool is_word(const Token& token, std::string_view word) {
    return token.kind == TokenKind::Identifier && token.lexeme == word;
}

bool is_lifetime_label(const Token& token) {
    return token.kind == TokenKind::Identifier && !token.text.empty() && token.text[0] == '\'';
}

// A number written in a type (an array size) as an unsigned count: truncated
// toward zero, saturating at both ends, NaN as 0.
uint64_t saturate_to_u64(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    // 2^64 is exactly representable; everything from it upward saturates.
    if (value >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

// A bit-field width: truncated and clamped to 0..255.
uint64_t clamp_bit_width(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= 255) return 255;
    return static_cast<uint64_t>(value);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::vector<Stmt> concat(std::vector<Stmt> head, std::vector<Stmt> tail) {
    head.reserve(head.size() + tail.size());
    for (Stmt& s : tail) head.push_back(std::move(s));
    return head;
}

// `jika name == nihil { name = default }`, every node at the parameter's name:
// a parameter left empty by the caller receives its default when the body starts.
Stmt make_default_guard(const std::string& name, Expr default_value, Span span) {
    Expr condition = Expr::make_binary(Expr::make_identifier(name, span), BinaryOp::Equal,
                                       Expr::make_nil(span), span);
    Stmt assign = Stmt::make_assignment(AssignTarget::make_variable(name), AssignOp::Assign,
                                        std::move(default_value), span);
    return Stmt::make_if(std::move(condition), std::move(assign), {}, std::nullopt, span);
}

// The texts read by the attribute list differ only in their messages.
struct ArgumentMessages {
    const char* argument;
    const char* close;
};
constexpr ArgumentMessages kAttributeMessages{"Harapkan argumen atribut (identifier atau string)",
                                              "Harapkan ')' setelah argumen atribut"};
constexpr ArgumentMessages kDecoratorMessages{"Harapkan argumen dekorator",
                                              "Harapkan ')' setelah argumen dekorator"};

// Optional "(" arg, ... ")": each argument a string literal (its text) or a name
// token (its lexeme).  A trailing comma is an error.
ParseResult<std::vector<std::string>> parse_attribute_arguments(Parser& p,
                                                                const ArgumentMessages& messages) {
    std::vector<std::string> arguments;
    if (!p.match_any({TokenKind::LeftParen})) return arguments;
    if (!p.check(TokenKind::RightParen)) {
        do {
            if (p.peek().kind == TokenKind::String) {
                arguments.push_back(p.advance().text);
            } else {
                arguments.push_back(TRY(p.consume_identifier(messages.argument)).lexeme);
            }
        } while (p.match_any({TokenKind::Comma}));
    }
    TRY(p.consume(TokenKind::RightParen, messages.close));
    return arguments;
}

// attributes -> ( "#" "[" name args? "]" | ("@" | "#") name args? )*
ParseResult<std::vector<Attribute>> parse_attribute_list(Parser& p) {
    std::vector<Attribute> attributes;
    while (p.match_any({TokenKind::Hash})) {
        const Token hash = p.previous();
        if (hash.lexeme != "@" && p.match_any({TokenKind::LeftBracket})) {
            std::string name = TRY(p.consume_identifier("Harapkan nama atribut")).lexeme;
            std::vector<std::string> arguments = TRY(parse_attribute_arguments(p, kAttributeMessages));
            TRY(p.consume(TokenKind::RightBracket, "Harapkan ']' untuk menutup atribut"));
            attributes.push_back(Attribute{std::move(name), std::move(arguments), token_span(hash)});
        } else {
            std::string name = "@" + TRY(p.consume_identifier("Harapkan nama dekorator setelah '@'")).lexeme;
            std::vector<std::string> arguments = TRY(parse_attribute_arguments(p, kDecoratorMessages));
            attributes.push_back(Attribute{std::move(name), std::move(arguments), token_span(hash)});
        }
    }
    return attributes;
}

// The three places a method is written differ in how it is introduced, in their
// messages and in whether a body is optional.
enum class MethodPlace { Struct, Impl, Trait };

struct ParsedMethod {
    std::string name;
    std::vector<std::string> params;
    std::optional<std::vector<Stmt>> body;  // guards + block; none for a bare trait signature
    Span span;
};

// method -> "fungsi"? name generics? "(" params ")" ("->" type)? block?
// In a struct the "fungsi" is already consumed; in an impl block it is required;
// in a trait it is optional and the body may be left out.
ParseResult<ParsedMethod> parse_method(Parser& p, MethodPlace place) {
    Span span;
    if (place == MethodPlace::Struct) {
        span = token_span(p.previous());
    } else if (place == MethodPlace::Impl) {
        span = token_span(TRY(p.consume(TokenKind::Fungsi, "Harapkan kata kunci 'fungsi' dalam blok terapkan")));
    } else {
        p.match_any({TokenKind::Fungsi});
    }
    const Token name = TRY(p.consume_identifier(place == MethodPlace::Trait ? "Harapkan nama metode pada sifat"
                                                                            : "Harapkan nama metode"));
    if (place == MethodPlace::Trait) span = token_span(name);
    TRY(p.parse_generic_parameters());
    TRY(p.consume(TokenKind::LeftParen, "Harapkan '(' setelah nama metode"));
    Parser::ParameterList parameters = TRY(p.parse_parameters());
    TRY(p.consume(TokenKind::RightParen, "Harapkan ')'"));
    TRY(p.skip_return_type());

    ParsedMethod method{name.lexeme, std::move(parameters.params), std::nullopt, span};
    if (place != MethodPlace::Trait) {
        method.body = concat(std::move(parameters.guards), TRY(p.parse_block()));
    } else if (p.check(TokenKind::LeftBrace)) {
        std::vector<Stmt> block = Parser::make_implicit_return(TRY(p.parse_block()));
        method.body = concat(std::move(parameters.guards), std::move(block));
    }
    if (place == MethodPlace::Trait) p.match_any({TokenKind::Semicolon, TokenKind::Comma});
    return method;
}

StructMethod to_struct_method(ParsedMethod method) {
    return StructMethod::make(std::move(method.name), std::move(method.params), std::move(*method.body),
                              method.span);
}

// A module path: its text and the alias it gets when none is written.
struct ModulePath {
    std::string path;
    std::optional<std::string> default_alias;
};

// The alias of a string path naming a built-in module ("std::json", "std.teks/"):
// its last non-empty piece.  File paths get none.
std::optional<std::string> string_path_alias(const std::string& text) {
    if (text.rfind("std.", 0) != 0 && text.rfind("std:", 0) != 0) return std::nullopt;
    std::string last, piece;
    for (char c : text) {
        if (c == '.' || c == '/' || c == ':') {
            if (!piece.empty()) last = piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) last = piece;
    return last;
}

// path -> Identifier ( "." member | ":" ":" member )* | String
ParseResult<ModulePath> parse_module_path(Parser& p) {
    if (p.peek().kind == TokenKind::Identifier) {
        std::vector<std::string> segments{p.advance().lexeme};
        for (;;) {
            if (p.match_any({TokenKind::Dot})) {
                segments.push_back(TRY(p.consume_member_name("Harapkan nama sub-modul setelah '.'")).lexeme);
            } else if (p.match_any({TokenKind::Colon})) {
                TRY(p.consume(TokenKind::Colon, "Harapkan '::' pada path modul"));
                segments.push_back(TRY(p.consume_member_name("Harapkan nama sub-modul setelah '::'")).lexeme);
            } else {
                break;
            }
        }
        std::string path = segments.size() == 1 ? "std::" + segments[0] : join(segments, "::");
        return ModulePath{std::move(path), segments.back()};
    }
    if (p.peek().kind == TokenKind::String) {
        std::string text = p.advance().text;
        std::optional<std::string> alias = string_path_alias(text);
        return ModulePath{std::move(text), std::move(alias)};
    }
    return Err(p.error_here(
        "Harapkan path berkas string atau namespace modul (misal std::matematika) setelah 'impor'/'muat'"));
}

}  // namespace

// ---------------------------------------------------------------- dispatch

// declaration -> attributes ( var | function | receiver method | struct | union
//                | enum | trait | impl | macro | extern | import | from-import
//                | try | throw | statement )
// The order of the tests matters: several look at the same token.
ParseResult<Stmt> Parser::parse_declaration() {
    std::vector<Attribute> attributes = TRY(parse_attribute_list(*this));

    if (match_any({TokenKind::Misal})) return parse_var_declaration(false);
    if (match_any({TokenKind::Tetap})) return parse_var_declaration(true);

    // "asinkron" leaves no trace: the declaration is the same as without it, and
    // a receiver method cannot be asynchronous.
    const bool is_async = match_any({TokenKind::Asinkron});
    if (is_async) TRY(consume(TokenKind::Fungsi, "Harapkan 'fungsi' setelah kata kunci 'asinkron'"));
    if (is_async || match_any({TokenKind::Fungsi})) {
        if (is_name_token(peek())) return parse_function_declaration(std::move(attributes));
        if (!is_async && is_receiver_method_ahead()) return parse_receiver_method();
        Expr function = TRY(parse_function_expression());
        match_any({TokenKind::Semicolon});
        return Stmt::make_expression(std::move(function));
    }

    if (match_any({TokenKind::Struktur})) return parse_struct_declaration(std::move(attributes));
    if (is_word(peek(), "gabungan") || is_word(peek(), "union")) return parse_c_union();
    if (match_any({TokenKind::Enum})) return parse_enum_declaration(std::move(attributes));
    if (match_any({TokenKind::Sifat})) return parse_trait_declaration();
    if (match_any({TokenKind::Terapkan})) return parse_impl_block();
    if (is_word(peek(), "makro") || is_word(peek(), "macro_rules") || is_word(peek(), "makro_aturan")) {
        return parse_macro();
    }
    if (match_any({TokenKind::Eksternal})) return parse_external_block();
    if (match_any({TokenKind::Impor})) return parse_import();

    // "dari" starts a from-import only when a module path and "impor" follow, so
    // it stays usable as an ordinary name.
    if (is_word(peek(), "dari") || is_word(peek(), "from")) {
        // A start inside the run found last time ends where that run ended.
        size_t i = current_ + 1;
        if (i >= from_path_start_ && i < from_path_end_) {
            i = from_path_end_;
        } else {
            from_path_start_ = i;
            while (i < tokens_.size()) {
                TokenKind kind = tokens_[i].kind;
                if (kind != TokenKind::Identifier && kind != TokenKind::String && kind != TokenKind::Colon &&
                    kind != TokenKind::Dot) {
                    break;
                }
                ++i;
            }
            from_path_end_ = i;
        }
        if (i < tokens_.size() && tokens_[i].kind == TokenKind::Impor) return parse_from_import();
    }

    if (match_any({TokenKind::Coba})) return parse_try_statement();
    if (match_any({TokenKind::Lempar})) return parse_throw_statement();
    return parse_statement();
}

// ---------------------------------------------------------------- functions, parameters, types

// function -> "fungsi" name generics? "(" params ")" ("->" type)? ("dimana" where)? block
// Entered after "fungsi"; the attribute list is the one read before it.
ParseResult<Stmt> Parser::parse_function_declaration(std::vector<Attribute> attributes) {
    const Span span = token_span(previous());
    std::string name = TRY(consume_identifier("Harapkan nama fungsi")).lexeme;
    TRY(parse_generic_parameters());
    TRY(consume(TokenKind::LeftParen, "Harapkan '(' setelah nama fungsi"));
    ParameterList parameters = TRY(parse_parameters());
    TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah daftar parameter"));
    TRY(skip_return_type());
    if (is_word(peek(), "where") || is_word(peek(), "dimana")) {
        advance();
        TRY(parse_where_clause());
    }
    std::vector<Stmt> body = concat(std::move(parameters.guards), TRY(parse_block()));
    return Stmt::make_function_decl(std::move(name), std::move(parameters.params), std::move(body),
                                    std::move(attributes), span);
}

// params -> ( param ( "," param )* )?
// param  -> ("*" | "..")? ("&" | "pinjam")? lifetime? "mutabel"? "ubah"? (name | "ini")
//           (":" type)? ("=" expression)?
ParseResult<Parser::ParameterList> Parser::parse_parameters() {
    ParameterList list;
    if (check(TokenKind::RightParen)) return list;
    do {
        const bool variadic = match_any({TokenKind::Star, TokenKind::DotDot});
        match_any({TokenKind::Ampersand, TokenKind::Pinjam});
        if (is_lifetime_label(peek())) advance();
        match_any({TokenKind::Mutabel});
        if (is_word(peek(), "ubah") &&
            (peek_at(1).kind == TokenKind::Identifier || peek_at(1).kind == TokenKind::Ini)) {
            advance();
        }
        Token name_token = match_any({TokenKind::Ini})
                               ? previous()
                               : TRY(consume_identifier("Harapkan nama parameter fungsi"));
        std::string name = name_token.kind == TokenKind::Ini ? "ini" : name_token.lexeme;
        list.params.push_back(variadic ? "*" + name : name);
        if (match_any({TokenKind::Colon})) TRY(parse_type());
        if (match_any({TokenKind::Equals})) {
            Expr default_value = TRY(parse_expression());
            list.guards.push_back(make_default_guard(name, std::move(default_value), token_span(name_token)));
        }
    } while (match_any({TokenKind::Comma}));
    return list;
}

// The arrow is two tokens, "-" and ">"; a "-" without ">" is given back.
ParseResult<Unit> Parser::skip_return_type() {
    if (!match_any({TokenKind::Minus})) return Unit{};
    if (match_any({TokenKind::Greater})) {
        TRY(parse_type());
    } else {
        --current_;
    }
    return Unit{};
}

// type -> "(" (type ("," type)*)? ")" | "*" ("mutabel" | "tetap")? type
//       | "&" lifetime? "mutabel"? "ubah"? type | "[" type (";" number?)? "]"
//       | name generic-arguments?
ParseResult<std::string> Parser::parse_type() {
    auto guard = TRY(enter());
    if (match_any({TokenKind::LeftParen})) {
        std::vector<std::string> elements;
        if (!check(TokenKind::RightParen)) {
            do {
                elements.push_back(TRY(parse_type()));
            } while (match_any({TokenKind::Comma}));
        }
        TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah tipe tuple"));
        return "(" + join(elements, ", ") + ")";
    }
    if (match_any({TokenKind::Star})) {
        match_any({TokenKind::Mutabel, TokenKind::Tetap});
        return "*" + TRY(parse_type());
    }
    if (match_any({TokenKind::Ampersand})) {
        if (is_lifetime_label(peek())) advance();
        match_any({TokenKind::Mutabel});
        if (is_word(peek(), "ubah")) advance();
        return "&" + TRY(parse_type());
    }
    if (match_any({TokenKind::LeftBracket})) {
        std::string element = TRY(parse_type());
        std::string size;
        if (match_any({TokenKind::Semicolon}) && peek().kind == TokenKind::Number) {
            size = "; " + std::to_string(saturate_to_u64(advance().number));
        }
        TRY(consume(TokenKind::RightBracket, "Harapkan ']' setelah tipe array"));
        return "[" + element + size + "]";
    }
    switch (peek().kind) {
        case TokenKind::Identifier:
        case TokenKind::Cocokkan:
        case TokenKind::Baru:
        case TokenKind::Fungsi:
        case TokenKind::Benar:
        case TokenKind::Salah:
        case TokenKind::Nihil:
        case TokenKind::Struktur:
        case TokenKind::Sifat:
        case TokenKind::Enum: {
            std::string name = advance().lexeme;
            if (!check(TokenKind::Less)) return name;
            std::vector<std::string> arguments = TRY(parse_generic_arguments());
            return name + "<" + join(arguments, ", ") + ">";
        }
        default:
            return Err(error_here("Harapkan nama tipe"));
    }
}

// generic-arguments -> ( "<" (type ("," type)*)? ">" )?
// ">>" is one token (a shift), so nested lists need their closers apart.
ParseResult<std::vector<std::string>> Parser::parse_generic_arguments() {
    std::vector<std::string> arguments;
    if (!match_any({TokenKind::Less})) return arguments;
    if (!check(TokenKind::Greater)) {
        do {
            arguments.push_back(TRY(parse_type()));
        } while (match_any({TokenKind::Comma}));
    }
    TRY(consume(TokenKind::Greater, "Harapkan '>' untuk menutup argumen tipe generik"));
    return arguments;
}

// generic-parameters -> ( "<" ( name (":" name ("+" name)*)? ("," ...)* )? ">" )?
ParseResult<Unit> Parser::parse_generic_parameters() {
    if (!match_any({TokenKind::Less})) return Unit{};
    if (!check(TokenKind::Greater)) {
        do {
            TRY(consume_identifier("Harapkan nama parameter tipe generik"));
            if (match_any({TokenKind::Colon})) {
                do {
                    TRY(consume_identifier("Harapkan nama sifat pada batas tipe generik"));
                } while (match_any({TokenKind::Plus}));
            }
        } while (match_any({TokenKind::Comma}));
    }
    TRY(consume(TokenKind::Greater, "Harapkan '>' untuk menutup parameter tipe generik"));
    return Unit{};
}

// where -> name ":" name ("," name ":" name)*     (one bound per item)
ParseResult<Unit> Parser::parse_where_clause() {
    do {
        TRY(consume_identifier("Harapkan nama parameter tipe dalam klausa 'dimana'"));
        TRY(consume(TokenKind::Colon, "Harapkan ':' setelah parameter tipe"));
        TRY(consume_identifier("Harapkan nama sifat dalam batas klausa 'dimana'"));
    } while (match_any({TokenKind::Comma}));
    return Unit{};
}

// ---------------------------------------------------------------- structs, enums, traits, impls

// struct -> "struktur" name generics? "{" ( field | "fungsi" method | "," | ";" )* "}"
// field  -> name (":" type (":" number)?)? ("," | ";")?
// A typed field also adds a "__c_field__" attribute (name, type text, bit width)
// for the struct's C layout.
ParseResult<Stmt> Parser::parse_struct_declaration(std::vector<Attribute> attributes) {
    const Span span = token_span(previous());
    std::string name = TRY(consume_identifier("Harapkan nama struktur")).lexeme;
    TRY(parse_generic_parameters());
    TRY(consume(TokenKind::LeftBrace, "Harapkan '{' pada definisi struktur"));

    std::vector<std::string> fields;
    std::vector<StructMethod> methods;
    while (!check(TokenKind::RightBrace) && !is_at_end()) {
        if (match_any({TokenKind::Semicolon, TokenKind::Comma})) continue;
        if (match_any({TokenKind::Fungsi})) {
            methods.push_back(to_struct_method(TRY(parse_method(*this, MethodPlace::Struct))));
            continue;
        }
        if (!is_name_token(peek())) {
            return Err(error_here("Harapkan nama field atau metode 'fungsi' di dalam struktur"));
        }
        const Token field = advance();
        fields.push_back(field.lexeme);
        if (match_any({TokenKind::Colon})) {
            std::string type = TRY(parse_type());
            std::string width;
            if (match_any({TokenKind::Colon}) && peek().kind == TokenKind::Number) {
                width = std::to_string(clamp_bit_width(advance().number));
            }
            attributes.push_back(
                Attribute{std::string(intrinsic::c_field), {field.lexeme, std::move(type), std::move(width)},
                          token_span(field)});
        }
        match_any({TokenKind::Comma, TokenKind::Semicolon});
    }
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' untuk menutup struktur"));
    return Stmt::make_struct_decl(std::move(name), std::move(fields), std::move(methods), std::move(attributes),
                                  span);
}

// enum    -> "enum" name generics? "{" ( variant | "," | ";" )* "}"
// variant -> name ( "(" (entry ("," entry)*)? ")" )?     entry -> name (":" type)? | type
ParseResult<Stmt> Parser::parse_enum_declaration(std::vector<Attribute> attributes) {
    const Span span = token_span(previous());
    std::string name = TRY(consume_identifier("Harapkan nama enum setelah kata kunci 'enum'")).lexeme;
    TRY(parse_generic_parameters());
    TRY(consume(TokenKind::LeftBrace, "Harapkan '{' pada definisi enum"));

    std::vector<EnumVariantDecl> variants;
    while (!check(TokenKind::RightBrace) && !is_at_end()) {
        if (match_any({TokenKind::Comma, TokenKind::Semicolon})) continue;
        const Token variant = TRY(consume_identifier("Harapkan nama varian enum"));
        uint64_t count = 0;
        if (match_any({TokenKind::LeftParen})) {
            if (!check(TokenKind::RightParen)) {
                do {
                    if (is_name_token(peek())) {
                        advance();
                        if (match_any({TokenKind::Colon})) TRY(parse_type());
                    } else {
                        TRY(parse_type());
                    }
                    ++count;
                } while (match_any({TokenKind::Comma}));
            }
            TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah parameter varian enum"));
        }
        variants.push_back(EnumVariantDecl{variant.lexeme, count, token_span(variant)});
        match_any({TokenKind::Comma, TokenKind::Semicolon});
    }
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' untuk menutup enum"));
    return Stmt::make_enum_decl(std::move(name), std::move(variants), std::move(attributes), span);
}

// trait -> "sifat" name generics? "{" ( method | "," | ";" )* "}"
// A trait with at least one default body is handed over as an `ImplDecl` whose
// trait name "__trait_def__:a,b,c" lists every method; the interpreter reads
// that as the trait's definition with the default methods attached.
ParseResult<Stmt> Parser::parse_trait_declaration() {
    const Span span = token_span(previous());
    std::string name = TRY(consume_identifier("Harapkan nama sifat (trait)")).lexeme;
    TRY(parse_generic_parameters());
    TRY(consume(TokenKind::LeftBrace, "Harapkan '{' pada definisi sifat"));

    std::vector<TraitMethodSignature> signatures;
    std::vector<StructMethod> defaults;
    while (!check(TokenKind::RightBrace) && !is_at_end()) {
        if (match_any({TokenKind::Semicolon, TokenKind::Comma})) continue;
        ParsedMethod method = TRY(parse_method(*this, MethodPlace::Trait));
        signatures.push_back(TraitMethodSignature{method.name, method.params, method.span});
        if (method.body) defaults.push_back(to_struct_method(std::move(method)));
    }
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' untuk menutup sifat"));

    if (defaults.empty()) return Stmt::make_trait_decl(std::move(name), std::move(signatures), span);
    std::vector<std::string> names;
    for (const TraitMethodSignature& signature : signatures) names.push_back(signature.name);
    return Stmt::make_impl_decl(std::string(intrinsic::trait_def_prefix) + join(names, ","), std::move(name),
                                std::move(defaults), span);
}

// impl -> "terapkan" generics? name generic-arguments? ("untuk" name generic-arguments?)?
//         "{" ( "fungsi" method | "," | ";" )* "}"
ParseResult<Stmt> Parser::parse_impl_block() {
    const Span span = token_span(previous());
    TRY(parse_generic_parameters());
    std::string first = TRY(consume_identifier("Harapkan nama sifat atau struktur setelah 'terapkan'")).lexeme;
    TRY(parse_generic_arguments());
    std::optional<std::string> trait_name;
    std::string target = std::move(first);
    if (match_any({TokenKind::Untuk})) {
        trait_name = std::move(target);
        target = TRY(consume_identifier("Harapkan nama struktur target setelah 'untuk'")).lexeme;
        TRY(parse_generic_arguments());
    }
    TRY(consume(TokenKind::LeftBrace, "Harapkan '{' pada blok 'terapkan'"));

    std::vector<StructMethod> methods;
    while (!check(TokenKind::RightBrace) && !is_at_end()) {
        if (match_any({TokenKind::Semicolon, TokenKind::Comma})) continue;
        methods.push_back(to_struct_method(TRY(parse_method(*this, MethodPlace::Impl))));
    }
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' untuk menutup blok terapkan"));
    return Stmt::make_impl_decl(std::move(trait_name), std::move(target), std::move(methods), span);
}

// ---------------------------------------------------------------- receiver methods, C unions

// receiver-method -> "fungsi" "(" receiver ")" name generics? "(" params ")" ("->" type)? block
// receiver        -> ("*" | "&")? Type | name ":"? ("*" | "&")? Type
// Lowered to `terapkan Type { fungsi name(params) { misal r = ini; ... } }`; a
// receiver given by its type alone is the implicit `ini` and binds nothing.
// Entered after "fungsi", at the "(" that `is_receiver_method_ahead` has seen.
ParseResult<Stmt> Parser::parse_receiver_method() {
    const Span span = token_span(previous());
    advance();
    match_any({TokenKind::Star, TokenKind::Ampersand});
    const Token first = TRY(consume_identifier("Harapkan nama receiver atau tipe struct"));
    std::optional<std::string> receiver;
    std::string type_name;
    // A name directly followed by "*" or "&" is read as a named receiver of a
    // pointer or reference type, as «fungsi (p *Titik) geser()» is meant.
    if (match_any({TokenKind::Colon}) || is_name_token(peek()) || check(TokenKind::Star) ||
        check(TokenKind::Ampersand)) {
        receiver = first.lexeme;
        match_any({TokenKind::Star, TokenKind::Ampersand});
        type_name = TRY(consume_identifier("Harapkan nama tipe struct pada receiver")).lexeme;
    } else {
        type_name = first.lexeme;
    }
    TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah receiver metode"));

    std::string method_name = TRY(consume_identifier("Harapkan nama metode setelah receiver")).lexeme;
    TRY(parse_generic_parameters());
    TRY(consume(TokenKind::LeftParen, "Harapkan '(' setelah nama metode"));
    ParameterList parameters = TRY(parse_parameters());
    TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah parameter metode"));
    TRY(skip_return_type());

    std::vector<Stmt> head;
    if (receiver) head.push_back(Stmt::make_var_decl(*receiver, false, Expr::make_this(span), span));
    head = concat(std::move(head), std::move(parameters.guards));
    std::vector<Stmt> body = concat(std::move(head), TRY(parse_block()));

    std::vector<StructMethod> methods;
    methods.push_back(StructMethod::make(std::move(method_name), std::move(parameters.params), std::move(body), span));
    return Stmt::make_impl_decl(std::nullopt, std::move(type_name), std::move(methods), span);
}

// union -> ("gabungan" | "union") name "{" ( name (":" type)? | "," | ";" )* "}"
// Lowered to `misal name = _definisi_union_c("name", {"field": "type", ...})`,
// an untyped field standing for "u64".  The call is marked as a builtin's, so a
// program's own `_definisi_union_c` does not capture it.
ParseResult<Stmt> Parser::parse_c_union() {
    const Span span = token_span(advance());
    std::string name = TRY(consume_identifier("Harapkan nama union")).lexeme;
    TRY(consume(TokenKind::LeftBrace, "Harapkan '{' pada definisi union"));

    std::vector<std::pair<Expr, Expr>> entries;
    while (!check(TokenKind::RightBrace) && !is_at_end()) {
        if (match_any({TokenKind::Semicolon, TokenKind::Comma})) continue;
        const Token field = TRY(consume_identifier("Harapkan nama field union"));
        std::string type = match_any({TokenKind::Colon}) ? TRY(parse_type()) : std::string("u64");
        entries.emplace_back(Expr::make_string(field.lexeme, token_span(field)),
                             Expr::make_string(std::move(type), token_span(field)));
        match_any({TokenKind::Comma, TokenKind::Semicolon});
    }
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' untuk menutup union"));

    std::vector<Expr> arguments;
    arguments.push_back(Expr::make_string(name, span));
    arguments.push_back(Expr::make_map(std::move(entries), span));
    Expr call = Expr::make_builtin_call(intrinsic::definisi_union_c, std::move(arguments), span);
    return Stmt::make_var_decl(std::move(name), false, std::move(call), span);
}

// ---------------------------------------------------------------- variable declarations

// var -> ("misal" | "tetap") "mutabel"? "ubah"?
//        ( ("[" | "(") names? ("]" | ")") (":" type)? "=" values
//        | name ("," name)+ ":"? "=" values
//        | name (":" type)? ("=" expression)? ) ";"?
// Entered after the keyword.
ParseResult<Stmt> Parser::parse_var_declaration(bool is_const) {
    const Token keyword = previous();
    const Span span = token_span(keyword);
    match_any({TokenKind::Mutabel});
    if (is_word(peek(), "ubah")) {
        TokenKind next = peek_at(1).kind;
        if (next == TokenKind::Identifier || next == TokenKind::LeftParen || next == TokenKind::LeftBracket) {
            advance();
        }
    }

    if (match_any({TokenKind::LeftBracket, TokenKind::LeftParen})) {
        const TokenKind closer =
            previous().kind == TokenKind::LeftBracket ? TokenKind::RightBracket : TokenKind::RightParen;
        std::vector<std::string> names;
        if (!check(closer)) {
            do {
                match_any({TokenKind::Mutabel});
                names.push_back(TRY(consume_identifier("Harapkan nama variabel dalam dekonstruksi")).lexeme);
            } while (match_any({TokenKind::Comma}));
        }
        TRY(consume(closer, "Harapkan penutup ']' atau ')' setelah daftar variabel"));
        if (match_any({TokenKind::Colon})) TRY(parse_type());
        TRY(consume(TokenKind::Equals, "Harapkan '=' setelah dekonstruksi variabel"));
        Expr value = TRY(parse_multi_value(names.size(), span));
        match_any({TokenKind::Semicolon});
        return Stmt::make_destructure_decl(std::move(names), std::move(value), is_const, span);
    }

    std::string name = TRY(consume_identifier("Harapkan nama variabel setelah 'misal'/'tetap'")).lexeme;
    if (match_any({TokenKind::Comma})) {
        std::vector<std::string> names{std::move(name)};
        do {
            names.push_back(TRY(consume_identifier("Harapkan nama variabel setelah ','")).lexeme);
        } while (match_any({TokenKind::Comma}));
        if (check(TokenKind::Colon)) advance();
        TRY(consume(TokenKind::Equals, "Harapkan '=' setelah daftar variabel"));
        Expr value = TRY(parse_multi_value(names.size(), span));
        match_any({TokenKind::Semicolon});
        return Stmt::make_destructure_decl(std::move(names), std::move(value), is_const, span);
    }

    if (match_any({TokenKind::Colon}) && !check(TokenKind::Equals)) TRY(parse_type());
    std::optional<Expr> initializer;
    if (match_any({TokenKind::Equals})) {
        initializer = TRY(parse_expression());
    } else if (is_const) {
        return Err(SyntaxError{fmt::format("Konstanta 'tetap {}' harus memiliki nilai awal", name), span.line,
                               span.column});
    }
    match_any({TokenKind::Semicolon});
    return Stmt::make_var_decl(std::move(name), is_const, std::move(initializer), span);
}

// ---------------------------------------------------------------- imports

// import -> "impor" path ("sebagai" name)? ";"?
ParseResult<Stmt> Parser::parse_import() {
    const Span span = token_span(previous());
    ModulePath path = TRY(parse_module_path(*this));
    std::optional<std::string> alias = std::move(path.default_alias);
    const bool written = match_any({TokenKind::Sebagai});
    if (written) alias = TRY(consume_identifier("Harapkan nama alias setelah 'sebagai'")).lexeme;
    match_any({TokenKind::Semicolon});
    return Stmt::make_import(std::move(path.path), std::move(alias), span, written);
}

// from-import -> ("dari" | "from") path "impor" ( "*" | name ("sebagai" name)? ("," ...)* ) ";"?
// «dari M impor a, b sebagai c» is lowered to
//   misal [a, c] = (fungsi () { impor M sebagai _mod_dari_N; kembalikan {"a": _mod_dari_N["a"],
//                                                                   "c": _mod_dari_N["b"]} })()
// so the module's own variable (N is the line) lives only inside that function.
// «dari M impor *» is a plain import without an alias.
ParseResult<Stmt> Parser::parse_from_import() {
    const Span span = token_span(advance());
    std::string path = TRY(parse_module_path(*this)).path;
    TRY(consume(TokenKind::Impor, "Harapkan 'impor' setelah nama modul pada pernyataan 'dari'"));
    if (match_any({TokenKind::Star})) {
        match_any({TokenKind::Semicolon});
        return Stmt::make_import(std::move(path), std::nullopt, span);
    }

    std::vector<std::pair<std::string, std::string>> bindings;  // (local name, symbol name)
    do {
        std::string symbol = TRY(consume_identifier("Harapkan nama simbol yang diimpor")).lexeme;
        std::string local = symbol;
        if (match_any({TokenKind::Sebagai})) local = TRY(consume_identifier("Harapkan alias setelah 'sebagai'")).lexeme;
        bindings.emplace_back(std::move(local), std::move(symbol));
    } while (match_any({TokenKind::Comma}));
    match_any({TokenKind::Semicolon});

    const std::string hidden = std::string(intrinsic::mod_dari_prefix) + std::to_string(span.line);
    std::vector<std::string> names;
    std::vector<std::pair<Expr, Expr>> entries;
    for (auto& [local, symbol] : bindings) {
        names.push_back(local);
        entries.emplace_back(Expr::make_string(std::move(local), span),
                             Expr::make_index(Expr::make_identifier(hidden, span),
                                              Expr::make_string(std::move(symbol), span), span));
    }
    std::vector<Stmt> body;
    body.push_back(Stmt::make_import(std::move(path), hidden, span));
    body.push_back(Stmt::make_return(Expr::make_map(std::move(entries), span), span));
    Expr call = Expr::make_call(Expr::make_function({}, std::move(body), span), {}, span);
    return Stmt::make_destructure_decl(std::move(names), std::move(call), false, span);
}

// ---------------------------------------------------------------- external blocks, macros

// extern -> "eksternal" String? "{" ( "fungsi" name "(" (name (":" name)? ("," ...)*)? ")"
//           ("->" name)? ";"? | ";" )* "}"
// Types here are single names: the interpreter builds the foreign calls from them.
ParseResult<Stmt> Parser::parse_external_block() {
    const Span span = token_span(previous());
    std::string abi = peek().kind == TokenKind::String ? advance().text : std::string("C");
    TRY(consume(TokenKind::LeftBrace, "Harapkan '{' setelah blok 'eksternal'"));

    std::vector<ExternalFunctionDecl> functions;
    while (!check(TokenKind::RightBrace) && !is_at_end()) {
        if (match_any({TokenKind::Semicolon})) continue;
        TRY(consume(TokenKind::Fungsi, "Harapkan deklarasi 'fungsi' dalam blok eksternal"));
        const Token name = TRY(consume_identifier("Harapkan nama fungsi eksternal"));
        TRY(consume(TokenKind::LeftParen, "Harapkan '(' setelah nama fungsi eksternal"));
        std::vector<std::string> params;
        if (!check(TokenKind::RightParen)) {
            do {
                params.push_back(TRY(consume_identifier("Harapkan nama parameter fungsi eksternal")).lexeme);
                if (match_any({TokenKind::Colon})) TRY(consume_identifier("Harapkan tipe parameter"));
            } while (match_any({TokenKind::Comma}));
        }
        TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah daftar parameter"));
        std::optional<std::string> return_type;
        // Only a whole arrow is taken; a lone "-" stays for the next entry to reject.
        if (check(TokenKind::Minus) && peek_at(1).kind == TokenKind::Greater) {
            advance();
            advance();
            return_type = TRY(consume_identifier("Harapkan tipe kembalian fungsi eksternal")).lexeme;
        }
        match_any({TokenKind::Semicolon});
        functions.push_back(ExternalFunctionDecl{name.lexeme, std::move(params), std::move(return_type),
                                                 token_span(name)});
    }
    TRY(consume(TokenKind::RightBrace, "Harapkan '}' untuk menutup blok eksternal"));
    return Stmt::make_external_block(std::move(abi), std::move(functions), span);
}

// macro -> ("makro" | "macro_rules" | "makro_aturan") "!"? name
//          ( "(" params ")" block
//          | "{" ( "(" (name (":" name)? ("," ...)*)? ")" )? "=>" (block | expression) (";" | ",")? rest "}" )
// A macro is an ordinary function: «nama!(x)» calls it.  Of the rule form only the
// first rule is used; the rest of the definition is skipped, braces balanced.
ParseResult<Stmt> Parser::parse_macro() {
    const Span span = token_span(advance());
    match_any({TokenKind::Bukan});
    std::string name = TRY(consume_identifier("Harapkan nama makro")).lexeme;

    if (match_any({TokenKind::LeftParen})) {
        ParameterList parameters = TRY(parse_parameters());
        TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah parameter makro"));
        std::vector<Stmt> block = make_implicit_return(TRY(parse_block()));
        std::vector<Stmt> body = concat(std::move(parameters.guards), std::move(block));
        return Stmt::make_function_decl(std::move(name), std::move(parameters.params), std::move(body), {}, span);
    }

    TRY(consume(TokenKind::LeftBrace, "Harapkan '{' pada definisi makro_aturan!"));
    std::vector<std::string> params;
    if (match_any({TokenKind::LeftParen})) {
        while (!check(TokenKind::RightParen) && !is_at_end()) {
            params.push_back(TRY(consume_identifier("Harapkan nama metavariabel makro")).lexeme);
            if (match_any({TokenKind::Colon})) {
                TRY(consume_identifier("Harapkan spesifier fragmen makro (misal expr)"));
            }
            if (!match_any({TokenKind::Comma})) break;
        }
        TRY(consume(TokenKind::RightParen, "Harapkan ')' setelah pola makro"));
    }
    TRY(consume(TokenKind::FatArrow, "Harapkan '=>' dalam aturan makro"));
    std::vector<Stmt> body;
    if (check(TokenKind::LeftBrace)) {
        body = make_implicit_return(TRY(parse_block()));
    } else {
        body.push_back(Stmt::make_return(TRY(parse_expression()), span));
    }
    match_any({TokenKind::Semicolon, TokenKind::Comma});

    for (int depth = 1; !is_at_end();) {
        TokenKind kind = advance().kind;
        if (kind == TokenKind::LeftBrace) {
            ++depth;
        } else if (kind == TokenKind::RightBrace && --depth == 0) {
            break;
        }
    }
    return Stmt::make_function_decl(std::move(name), std::move(params), std::move(body), {}, span);
}

}  // namespace tarvo
