// Display and comparison of tokens, and the plain number text the token dump uses.
#include "lang/token.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace tarvo {

namespace {

constexpr std::array<std::string_view, kTokenKindCount> kKindTexts = {
#define TARVO_TOKEN_TEXT(kind, display) display,
    TARVO_TOKEN_KINDS(TARVO_TOKEN_TEXT)
#undef TARVO_TOKEN_TEXT
};

}  // namespace

std::string_view token_kind_text(TokenKind kind) { return kKindTexts[static_cast<size_t>(kind)]; }

std::string token_kind_display(const Token& token) {
    switch (token.kind) {
        case TokenKind::Identifier:
            return "pengenal('" + token.text + "')";
        case TokenKind::Number:
            return "angka(" + format_number_plain(token.number) + ")";
        case TokenKind::String:
            return "teks(\"" + token.text + "\")";
        default:
            return std::string(token_kind_text(token.kind));
    }
}

bool token_kind_eq(const Token& a, const Token& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case TokenKind::Identifier:
        case TokenKind::String:
            return a.text == b.text;
        case TokenKind::Number:
            return a.number == b.number;
        default:
            return true;
    }
}

std::string format_number_plain(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";

    // The shortest round-trip digits come from to_chars in scientific form
    // ("-d.ddde+XX"); they are then laid out positionally.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));

    std::string out;
    size_t i = 0;
    if (sci[i] == '-') {
        out += '-';
        ++i;
    }
    std::string digits;
    for (; i < sci.size() && sci[i] != 'e'; ++i) {
        if (sci[i] != '.') digits += sci[i];
    }
    // The exponent after "e" carries its sign, "+" included.
    ++i;
    const bool negative_exponent = sci[i] == '-';
    long exponent = 0;
    for (++i; i < sci.size(); ++i) exponent = exponent * 10 + (sci[i] - '0');
    if (negative_exponent) exponent = -exponent;

    // Number of digits that stand before the decimal point.
    long point = exponent + 1;
    const long n = static_cast<long>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (point >= n) {
        out += digits;
        out.append(static_cast<size_t>(point - n), '0');
    } else {
        out.append(digits, 0, static_cast<size_t>(point));
        out += '.';
        out.append(digits, static_cast<size_t>(point));
    }
    return out;
}

}  // namespace tarvo
