// The PDF document builtins: creating and saving PDF records.
#pragma once

#include <span>

#include "runtime/builtin.hpp"

namespace tarvo::office {

EvalResult builtin_office_pdf_buat(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_pdf_simpan(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo::office
