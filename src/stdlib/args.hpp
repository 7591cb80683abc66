// Argument helpers shared by builtin handlers, so that every handler reports a
// bad argument with the same message forms:
//   "Mengharapkan teks, tetapi menerima 'angka'" (kind expected, kind found)
// and converts numbers to addresses and counts the same way (`to_address`,
// runtime/numeric.hpp).
//
// Conventions every handler follows: a builtin with a fixed arity never sees
// another argument count (call_value refuses it first); a handler checks the
// kinds of its arguments before doing any work; a bad argument gives a Runtime
// error at the call's span (not the argument's) with an Indonesian message that
// quotes a wrong value's kind name between single quotes.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/numeric.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// The text of a `teks` (a view into the argument, valid while it lives);
// otherwise "Mengharapkan teks, tetapi menerima '{}'".
Result<std::string_view, ControlFlow> expect_text_argument(const Value& v, Span span);

// The number of an `angka`; otherwise "Mengharapkan angka, tetapi menerima '{}'".
Result<double, ControlFlow> expect_number_argument(const Value& v, Span span);

}  // namespace tarvo
