// Source positions and the front end's failure value.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

// A source position: line and column counted from 1 (columns in characters).
// 0 stands for "no position".
struct Span {
    uint64_t line = 0;
    uint64_t column = 0;
    bool operator==(const Span&) const = default;
};

// A lexical or syntax error: the fixed message of the rule that failed and the
// position of the token where the scan or the parse stood.  The interpreter's
// ControlFlow carries it on as its `Sintaks` variant.
struct SyntaxError {
    std::string pesan;
    uint64_t baris = 0;
    uint64_t kolom = 0;
};

}  // namespace tarvo
