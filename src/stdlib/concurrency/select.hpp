// The select statement (`pilih_saluran`), which the parser lowers to a call of
// `_eksekusi_pilih_saluran` with one map per case.
#pragma once

#include <span>

#include "runtime/builtin.hpp"

namespace tarvo {

// A program's call runs the select with its actions in the calling
// interpreter; a detached call does nothing and gives nihil.
EvalResult builtin_eksekusi_pilih_saluran(CallContext& cx, std::span<const Value> cases);

}  // namespace tarvo
