// Integer views of numbers for the bit operations and integer casts, shared
// with the other builtins that read an operand as a machine integer or narrow
// a number to single precision.
#pragma once

#include <cstdint>

#include "base/result.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// A `boolean` (1 or 0) or an `angka` as a signed 64-bit integer: truncated
// toward zero, saturating, NaN as 0.  Any other kind fails with
// "Mengharapkan angka, tetapi menerima '{}'".
Result<int64_t, ControlFlow> integer_argument(const Value& v, Span span);

// The nearest single-precision float (ties to even; beyond its range an
// infinity of the same sign), without relying on an out-of-range conversion.
float round_to_f32(double x) noexcept;

}  // namespace tarvo
