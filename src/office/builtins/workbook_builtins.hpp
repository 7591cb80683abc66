// The workbook builtins: creating workbooks, saving them as XLSX packages and
// PDF reports, and evaluating a formula over CSV data.
#pragma once

#include <span>

#include "runtime/builtin.hpp"

namespace tarvo::office {

EvalResult builtin_office_buat_xlsx(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_xlsx_simpan(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_xlsx_evaluasi_rumus(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_xlsx_ke_pdf(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo::office
