// Source positions and the front end's failure value.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

// A source position: line and column counted from 1 (columns in characters).
// 0 stands for "no position".  `source` tells which text the position is in:
// 0 for the text at hand (the program being run, a prompt entry), otherwise
// the number under which a module file's text was registered, so that an
// error raised in a module is reported against that module's lines.  The
// column is 32 bits so that the three fit in 16 bytes: spans sit in every
// syntax node and are passed by value to every call and builtin.
struct Span {
    uint64_t line = 0;
    uint32_t column = 0;
    uint32_t source = 0;
    bool operator==(const Span&) const = default;
};
static_assert(sizeof(Span) == 16);

// A lexical or syntax error: the fixed message of the rule that failed and the
// position of the token where the scan or the parse stood.  The interpreter's
// ControlFlow carries it on as its `Sintaks` variant.
struct SyntaxError {
    std::string pesan;
    uint64_t baris = 0;
    uint64_t kolom = 0;
};

}  // namespace tarvo
