// Language threads: `buat_utas` (and `_jalan_goroutine`, the go statement)
// runs a function's body on a new OS thread in a fresh interpreter, and
// `gabung_utas` waits for it and gives its result.
#pragma once

#include <span>

#include "lang/span.hpp"
#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// The stack of every language thread: as large as the driver thread's, so
// that the interpreter's call-depth bound, not the stack, limits recursion.
inline constexpr size_t kLanguageThreadStackBytes = 32 * 1024 * 1024;

EvalResult builtin_buat_utas(CallContext& cx, std::span<const Value> args);
EvalResult builtin_gabung_utas(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo
