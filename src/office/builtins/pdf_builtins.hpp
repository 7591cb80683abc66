// The PDF document builtins: PDF records created, written on and saved, and
// the text of PDF files.
#pragma once

#include <span>

#include "runtime/builtin.hpp"

namespace tarvo::office {

EvalResult builtin_office_pdf_buat(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_pdf_simpan(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_pdf_tambah_teks(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_pdf_ekstrak_teks(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo::office
