// Tokens: the lexical units the lexer produces and the parser reads.
//
// The kinds are listed once, in TARVO_TOKEN_KINDS, together with the text by which
// the token dump shows them.  Their order is fixed (37 keywords, the three kinds
// that carry a value, 32 punctuation kinds, end of input); code may compare kinds
// but nothing outside the process ever sees their numbers.  A Token is a plain
// value: copying it copies its texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lang/span.hpp"

namespace tarvo {

// X(kind, display text).  The display text of Identifier, Number and String is
// only their prefix; token_kind_display adds the value.
#define TARVO_TOKEN_KINDS(X)          \
    X(Misal, "misal")                 \
    X(Tetap, "tetap")                 \
    X(Fungsi, "fungsi")               \
    X(Kembalikan, "kembalikan")       \
    X(Jika, "jika")                   \
    X(Kalau, "kalau")                 \
    X(Lainnya, "lainnya")             \
    X(Selama, "selama")               \
    X(Untuk, "untuk")                 \
    X(Dalam, "dalam")                 \
    X(Ulang, "ulang")                 \
    X(Berhenti, "berhenti")           \
    X(Lanjut, "lanjut")               \
    X(Benar, "benar")                 \
    X(Salah, "salah")                 \
    X(Nihil, "nihil")                 \
    X(Dan, "dan")                     \
    X(Atau, "atau")                   \
    X(Bukan, "bukan")                 \
    X(Asinkron, "asinkron")           \
    X(TungguHasil, "tunggu_hasil")    \
    X(Impor, "impor")                 \
    X(Sebagai, "sebagai")             \
    X(Coba, "coba")                   \
    X(Tangkap, "tangkap")             \
    X(Lempar, "lempar")               \
    X(Struktur, "struktur")           \
    X(Sifat, "sifat")                 \
    X(Terapkan, "terapkan")           \
    X(Enum, "enum")                   \
    X(Cocokkan, "cocokkan")           \
    X(Baru, "baru")                   \
    X(Ini, "ini")                     \
    X(Eksternal, "eksternal")         \
    X(Volatil, "volatil")             \
    X(Pinjam, "pinjam")               \
    X(Mutabel, "mutabel")             \
    X(Identifier, "pengenal")         \
    X(Number, "angka")                \
    X(String, "teks")                 \
    X(Plus, "+")                      \
    X(Minus, "-")                     \
    X(Star, "*")                      \
    X(Slash, "/")                     \
    X(Percent, "%")                   \
    X(Caret, "^")                     \
    X(Ampersand, "&")                 \
    X(Hash, "#")                      \
    X(Equals, "=")                    \
    X(PlusEquals, "+=")               \
    X(MinusEquals, "-=")              \
    X(StarEquals, "*=")               \
    X(SlashEquals, "/=")              \
    X(EqualEquals, "==")              \
    X(BangEquals, "!=")               \
    X(Less, "<")                      \
    X(LessEquals, "<=")               \
    X(Greater, ">")                   \
    X(GreaterEquals, ">=")            \
    X(FatArrow, "=>")                 \
    X(LeftParen, "(")                 \
    X(RightParen, ")")                \
    X(LeftBrace, "{")                 \
    X(RightBrace, "}")                \
    X(LeftBracket, "[")               \
    X(RightBracket, "]")              \
    X(Comma, ",")                     \
    X(Colon, ":")                     \
    X(Dot, ".")                       \
    X(DotDot, "..")                   \
    X(Question, "?")                  \
    X(Semicolon, ";")                 \
    X(Eof, "<akhir berkas>")

enum class TokenKind : uint8_t {
#define TARVO_TOKEN_ENUM(kind, display) kind,
    TARVO_TOKEN_KINDS(TARVO_TOKEN_ENUM)
#undef TARVO_TOKEN_ENUM
};

inline constexpr int kTokenKindCount = static_cast<int>(TokenKind::Eof) + 1;
static_assert(kTokenKindCount == 73);
static_assert(static_cast<int>(TokenKind::Identifier) == 37);
static_assert(static_cast<int>(TokenKind::Plus) == 40);

// Keyword kinds come first, up to and including Mutabel.
constexpr bool is_keyword_kind(TokenKind k) { return k <= TokenKind::Mutabel; }

// Marker at the start of a String token's text when it was read from a format
// string (f"..."); the parser splits such texts into their parts.
inline constexpr std::string_view kFormatStringMarker = "\x01" "FSTR:";

struct Token {
    TokenKind kind = TokenKind::Eof;
    std::string text;     // value of Identifier and String tokens
    double number = 0.0;  // value of Number tokens
    std::string lexeme;   // the source characters as written
    uint64_t line = 0;    // line on which the token ends
    uint64_t column = 0;  // column of the token's first character
    uint32_t source = 0;  // the text the token was read from (see Span)
};

// The display text of a kind without its value: "misal", "+", "<akhir berkas>";
// for Identifier, Number and String the word that prefixes their value.
std::string_view token_kind_text(TokenKind kind);

// How the token dump shows a token's kind: pengenal('x'), angka(1.5), teks("a"),
// or the kind's display text.
std::string token_kind_display(const Token& token);

// Same kind and, for the kinds that carry one, the same value (texts byte for byte,
// numbers under IEEE equality, so NaN equals nothing and 0 equals -0).
bool token_kind_eq(const Token& a, const Token& b);

// A column past 32 bits (a line of more than four billion characters) is
// shown as the largest one.
inline Span token_span(const Token& token) {
    const uint32_t column = token.column > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(token.column);
    return Span{token.line, column, token.source};
}

// A name token: where a name is demanded, the keywords `cocokkan` and `baru`
// serve as names too.  The name is always the lexeme.
inline bool is_name_token(const Token& token) {
    return token.kind == TokenKind::Identifier || token.kind == TokenKind::Cocokkan ||
           token.kind == TokenKind::Baru;
}

// The shortest decimal text that reads back to the same double, in positional
// notation without exponent and without a fractional part for whole values:
// 3, 0.25, 0.0000001, 1000000000000000000000, -0.75; "inf", "-inf" and "NaN".
std::string format_number_plain(double value);

}  // namespace tarvo
