// The lexer: one forward pass over a source text that yields its tokens, ending
// with one Eof token, or the first lexical error.
//
// The text is read as UTF-8 in place; columns count Unicode scalar values (a tab
// and a carriage return are one column each).  A byte that does not start a
// well-formed UTF-8 sequence counts as one character and starts no token.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "lang/span.hpp"
#include "lang/token.hpp"

namespace tarvo {

class Lexer {
public:
    // The text must outlive the lexer; tokens copy what they keep of it.
    explicit Lexer(std::string_view source);

    // Meant to be called once per lexer.
    Result<std::vector<Token>, SyntaxError> tokenize();

private:
    Result<Unit, SyntaxError> next_token();
    void scan_identifier_or_keyword();
    Result<Unit, SyntaxError> scan_single_quote();
    Result<Unit, SyntaxError> scan_string(char delimiter);
    Result<Unit, SyntaxError> scan_raw_string();
    Result<Unit, SyntaxError> scan_format_string(char delimiter);
    Result<Unit, SyntaxError> skip_block_comment();
    Result<Unit, SyntaxError> scan_number(char first);
    Result<Unit, SyntaxError> scan_prefixed_integer(int base);

    // Byte at current + offset, or -1 past the end.
    int peek(size_t offset = 0) const {
        size_t i = current_ + offset;
        return i < source_.size() ? static_cast<unsigned char>(source_[i]) : -1;
    }
    // Reads one ASCII character other than a newline.
    void advance_ascii() {
        ++current_;
        ++column_;
    }
    // Reads one character of any kind, keeping line and column.
    void advance();

    void push_token(TokenKind kind, std::string text, double number);
    void make_token(TokenKind kind);
    void make_token(TokenKind kind, std::string text);
    SyntaxError error_at(std::string message, uint64_t line) const;

    std::string_view source_;
    size_t start_ = 0;
    size_t current_ = 0;
    uint64_t line_ = 1;
    uint64_t column_ = 1;
    uint64_t start_column_ = 1;
    std::vector<Token> tokens_;
};

}  // namespace tarvo
