// Calling a union definition (the dictionary that `_definisi_union_c` gives)
// makes an instance of the union; the call's keyword arguments are assigned
// to its fields.  The evaluator reaches it through `RuntimeHooks`
// (runtime/hooks.hpp), since it assigns through the evaluator's `index_set`.
#pragma once

#include <optional>
#include <span>

#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class Interpreter;

// Nothing when `callee` is no union definition (a `kamus` with a `teks` under
// "_definisi_c_union"); else the new instance, or the error of making it
// ("Union C '{}' belum didefinisikan") or of assigning a field.
std::optional<EvalResult> call_c_union_definition(Interpreter& interp, const Value& callee,
                                                  std::span<const Value> args, Span span);

}  // namespace tarvo
