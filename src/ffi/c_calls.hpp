// Calls into C libraries: `call_c_function` runs a call of a function that
// the FFI registry declares.
//
// Sixteen well-known names have a fixed behaviour (the math functions, abs,
// strlen, strcmp, getpid, puts), computed by the system itself when the C
// library is not available.  Any other declared function is looked up by name
// in "libm.so.6", then "libc.so.6" (loaded for the one call, unloaded after)
// and called through one of three shapes: double f(double), double f(double,
// double) and int f(int), when the declared parameter classes are those of
// the shape.  A symbol that neither library has is a Runtime error; a
// declaration or arguments that fit no shape give a default by return type
// without a call.
//
// The errors carry line 1, column 1: the call's position is not known here.
#pragma once

#include <span>
#include <string_view>

#include "ffi/ffi_registry.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// `registry` is the locked FFI registry; the lock stays held for the call.
EvalResult call_c_function(const FfiRegistry& registry, std::string_view name, std::span<const Value> args);

}  // namespace tarvo
