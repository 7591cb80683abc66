// The LaTeX document builtins: creating documents and appending equations.
#pragma once

#include <span>

#include "runtime/builtin.hpp"

namespace tarvo::office {

EvalResult builtin_office_latex_buat(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_latex_tambah_persamaan(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo::office
