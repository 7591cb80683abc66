// The built-in methods of texts, lists and maps (`teks.huruf_besar()`,
// `daftar.tambah(x)`, ...).  The method tables of the three kinds are not part
// of this build yet: every name reports "no such method", so a method call
// falls back to reading the member and calling it (eval_expr.cpp).
#include "runtime/interpreter.hpp"

namespace tarvo {

std::optional<EvalResult> call_method(Interpreter&, const Value&, std::string_view, std::span<const Value>, Span) {
    return std::nullopt;
}

}  // namespace tarvo
