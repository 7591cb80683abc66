// The memory and pointer builtins and the volatile-memory entry points of the
// input and output module, over the raw memory model of sys/raw_memory.
#pragma once

#include <span>

#include "lang/span.hpp"
#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// `baca_volatil` (address) and `tulis_volatil` (address, value): the address
// must be an `angka` ("Alamat memori harus berupa angka").
EvalResult baca_volatil(CallContext& cx, std::span<const Value> args);
EvalResult tulis_volatil(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo
